// Prints parse5's tree for each file named on the command line in the same format as
// dump_tree.cpp. Template contents are printed as the template's children.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

// parse5 lives in the folder named by PARSE5_HOME (its node_modules' parent).
const { parse } = createRequire(process.env.PARSE5_HOME + '/')('parse5');

const NS = {
  'http://www.w3.org/2000/svg': 'svg ',
  'http://www.w3.org/1998/Math/MathML': 'math ',
};
const ATTR_NS = {
  'http://www.w3.org/1999/xlink': 'xlink',
  'http://www.w3.org/XML/1998/namespace': 'xml',
  'http://www.w3.org/2000/xmlns/': 'xmlns',
};

function dump(node, depth, out) {
  const pad = '| ' + '  '.repeat(depth);
  const children = node.nodeName === 'template' && node.content
    ? node.content.childNodes : (node.childNodes || []);
  for (const c of children) {
    if (c.nodeName === '#documentType') {
      let s = pad + '<!DOCTYPE ' + (c.name || '');
      if (c.publicId || c.systemId) {
        s += ` "${c.publicId ?? ''}" "${c.systemId ?? ''}"`;
      }
      out.push(s + '>');
    } else if (c.nodeName === '#comment') {
      out.push(pad + '<!-- ' + c.data + ' -->');
    } else if (c.nodeName === '#text') {
      out.push(pad + '"' + c.value + '"');
    } else {
      out.push(pad + '<' + (NS[c.namespaceURI] || '') + c.tagName + '>');
      const attrs = c.attrs.map((a) => {
        const p = a.namespace && ATTR_NS[a.namespace];
        return [p ? p + ' ' + a.name.replace(/^.*:/, '') : a.name, a.value];
      }).sort((x, y) => (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0));
      for (const [n, v] of attrs) out.push(pad + '  ' + n + '="' + v + '"');
      dump(c, depth + 1, out);
    }
  }
}

for (const file of process.argv.slice(2)) {
  const doc = parse(readFileSync(file, 'utf8'), { scriptingEnabled: true });
  const out = ['#file ' + file];
  dump(doc, 0, out);
  process.stdout.write(out.join('\n') + '\n');
}
