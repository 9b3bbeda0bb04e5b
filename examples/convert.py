#!/usr/bin/env python3
"""Prints the text of each document named on the command line through the C interface.

Usage: convert.py LIBRARY DOCUMENT...   (LIBRARY: the path of libmirtavo64.so.2)

Returned strings must go back to FreeString untouched, so the text-returning calls are declared
with restype c_void_p (a c_char_p result would be copied and the pointer lost), read with
ctypes.string_at, then freed. LastErr's string belongs to the library and is never freed.
"""
import ctypes
import sys


def open_library(path):
    lib = ctypes.CDLL(path)
    lib.Load.argtypes = [ctypes.c_char_p]
    lib.Load.restype = None
    lib.ToString.argtypes = [ctypes.c_char_p]
    lib.ToString.restype = ctypes.c_void_p
    lib.FreeString.argtypes = [ctypes.c_void_p]
    lib.FreeString.restype = None
    lib.LastErr.argtypes = []
    lib.LastErr.restype = ctypes.c_void_p
    lib.Unload.argtypes = []
    lib.Unload.restype = None
    return lib


def to_string(lib, path):
    """The document's text, or raises RuntimeError with the result code and message."""
    pointer = lib.ToString(path.encode("utf-8"))
    if not pointer:
        raise RuntimeError("no text returned")
    try:
        text = ctypes.string_at(pointer).decode("utf-8")
    finally:
        lib.FreeString(pointer)
    if text.startswith("@ErrCode:") and text[9:].isdigit():
        message = lib.LastErr()
        raise RuntimeError(text + " " + (ctypes.string_at(message).decode("utf-8") if message else ""))
    return text


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    lib = open_library(argv[1])
    lib.Load(b"")
    status = 0
    try:
        for path in argv[2:]:
            try:
                sys.stdout.write(to_string(lib, path))
            except RuntimeError as error:
                print("%s: %s" % (path, error), file=sys.stderr)
                status = 1
    finally:
        lib.Unload()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
