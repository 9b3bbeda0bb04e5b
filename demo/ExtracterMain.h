// The demo's one window: it loads mirtavo64 at run time when it is created, converts a local
// file or a document by address through the library, shows the text (or the message for the
// result code) and the time the call took, and unloads the library when it is destroyed.
// Everything runs on the GUI thread; each conversion blocks the window until the library returns.
#ifndef EXTRACTER_MAIN_H
#define EXTRACTER_MAIN_H

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "mirtavoDllHeader.h"

class QElapsedTimer;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Where the window looks for the library, in order: beside the program, then the loader's
// own search order.
QStringList DefaultLibraryFiles();

class TExtracterFrm : public QWidget {
  Q_OBJECT

 public:
  // The text a conversion gave and the message for its result code (empty on success).
  struct TextResult {
    QString Text;
    QString Error;
  };

  // libraryFiles are tried in order; the first that loads is bound.
  explicit TExtracterFrm(const QStringList& libraryFiles = DefaultLibraryFiles(),
                         QWidget* parent = nullptr);
  ~TExtracterFrm() override;

  // The message for a library result code; empty for a code that has none.
  static QString ErrorCodeText(qint64 code);

  // Both conversions require a bound library (the conversion buttons are disabled otherwise).
  // Every string the library returns is handed back to it exactly once.
  TextResult FileToText(const QString& path);
  TextResult UrlToText(const QString& address, const QString& extension, std::uint32_t timeoutMs);

  QFrame* Panel1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QLineEdit* Edit2;
  QPushButton* Button2;
  QLineEdit* Edit3;
  QPushButton* BitBtn2;
  QFrame* Panel2;
  QPlainTextEdit* RichEdit1;
  QFileDialog* OpenDialog1;

 public slots:
  void BitBtn2Click();
  void Button1Click();
  void Button2Click();

 private:
  struct CloseLibrary {
    void operator()(void* handle) const;
  };

  void CreateControls();
  void FormCreate(const QStringList& libraryFiles);
  void FormDestroy();
  bool BindDllFunctions();
  void LoadDll();
  void UnloadDll();
  template <typename Function>
  Function Export(const char* name) const;
  TextResult TakeLibraryText(char* result, const QString& nullResultError);
  void ShowResult(const TextResult& result, const QElapsedTimer& clock, const QString& timeCaption);

  std::unique_ptr<void, CloseLibrary> PLib;
  TToTextFile FToTextFile = nullptr;
  TToString FToString = nullptr;
  THttpToTextFile FHttpToTextFile = nullptr;
  THttpToString FHttpToString = nullptr;
  TFreeString FFreeString = nullptr;
  TLastError FLastError = nullptr;
};

#endif
