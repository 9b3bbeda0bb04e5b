// The demo window against a fake library (answers chosen per test, every call logged) and once
// against the real one. Runs under the offscreen platform.
#include <dlfcn.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ExtracterMain.h"

namespace {

// The window's whole text area must equal this when the library it is given cannot be opened, so
// any change to that wording must be made here as well.
const QString kMissingLibraryMessage = QStringLiteral("加载DLL错误，请查看DLL文件位置是否正确！");
// Shown when the library opens but an export the window binds is missing, as with the fake built
// without HttpToString.
const QString kMissingExportMessage = QStringLiteral("加载DLL函数错误！");

// The fake is steered through exports of its own; the window's handle keeps it loaded, and
// closing the window unloads it, so every window starts with a fresh fake.
template <typename Function>
Function FakeExport(const char* name) {
  // RTLD_NOLOAD only finds a copy the window has already opened and never loads a new one, so each
  // setter reaches the same static state that the window's calls read. A null handle means no
  // window holds the fake.
  void* const handle = dlopen(FAKE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) qFatal("the fake library is not loaded");
  const auto function = reinterpret_cast<Function>(dlsym(handle, name));
  // This drops only the reference that the dlopen above added. The window's own handle keeps the
  // library loaded, so the returned pointer stays valid while the window lives.
  dlclose(handle);
  return function;
}

// Call this only after a window has opened the fake. A null text makes ToString and HttpToString
// return null rather than an empty string.
void SetFakeAnswer(const char* text) { FakeExport<void (*)(const char*)>("FakeAnswer")(text); }
// Each later answer waits this many milliseconds before it is handed out, which gives the time
// label a known floor.
void SetFakeDelay(unsigned ms) { FakeExport<void (*)(unsigned)>("FakeDelay")(ms); }
QString FakeEvents() {
  // The fake's log holds one line per call since it was loaded. It is decoded as UTF-8 because
  // paths with Chinese names are written into it.
  return QString::fromUtf8(FakeExport<const char* (*)()>("FakeEvents")());
}

// Answers the next modal message box with its OK button and keeps what it showed. The answer
// is dropped with this object, so a box that never came cannot outlive the test.
struct MessageBoxAnswer {
  // Owns the timer's callback, so destroying the answer also drops a single shot that is still
  // waiting.
  QObject Context;
  bool Seen = false;
  QString Text;
  QString Title;
  Qt::TextFormat Format = Qt::AutoText;
  // Seen and the copied fields keep these values if no message box was active when the timer
  // fired, so tests check Seen first.
  qsizetype ButtonCount = 0;

  MessageBoxAnswer() {
    // A zero timeout fires on the next pass of an event loop, and the modal box's own exec starts
    // that loop. The object must therefore be made before the click that opens the box.
    QTimer::singleShot(0, &Context, [this] {
      // Anything that is not a message box, or no modal widget at all, is left alone and Seen
      // stays false.
      auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      Seen = true;
      Text = box->text();
      Title = box->windowTitle();
      Format = box->textFormat();
      ButtonCount = box->buttons().size();
      // Clicking OK closes the modal box, which lets the button click that opened it return.
      box->button(QMessageBox::Ok)->click();
    });
  }
};

}  // namespace

// Each private slot is a QtTest case, and a slot with a _data twin runs once for each row the twin
// adds.
class ExtracterFrmTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsFollowTheDesign_data();
  void controlsFollowTheDesign();
  void missingLibraryLeavesOnlyTheFileDialog();
  void missingExportBindsNothing();
  void closingUnloadsBeforeClosingTheLibrary();
  void errorCodeTexts_data();
  void errorCodeTexts();
  void fileResultsAreDecodedAndFreedOnce_data();
  void fileResultsAreDecodedAndFreedOnce();
  void nullAddressResultSaysSo();
  void fileButtonShowsTextOrMessage_data();
  void fileButtonShowsTextOrMessage();
  void refusalsCallNothing_data();
  void refusalsCallNothing();
  void addressButtonTrimsItsInput_data();
  void addressButtonTrimsItsInput();
  void timeTakenCoversTheCall();
  void realLibraryConvertsThroughTheWindow_data();
  void realLibraryConvertsThroughTheWindow();
};

// Each row gives a control's object name, its expected geometry relative to its parent, and its
// caption. A null caption skips the text check, while an empty one demands empty text.
void ExtracterFrmTest::controlsFollowTheDesign_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("caption");
  QTest::newRow("Panel1") << "Panel1" << QRect(4, 0, 789, 125) << QString();
  QTest::newRow("Label1") << "Label1" << QRect(9, 21, 60, 13) << "选择文件：";
  QTest::newRow("Label2") << "Label2" << QRect(9, 60, 60, 13) << "文件网址：";
  QTest::newRow("Label3") << "Label3" << QRect(337, 60, 60, 13) << "文件后缀：";
  QTest::newRow("Label4") << "Label4" << QRect(82, 101, 84, 13) << "提取文本用时：";
  QTest::newRow("Edit1") << "Edit1" << QRect(82, 15, 315, 21) << "";
  QTest::newRow("Button1") << "Button1" << QRect(481, 13, 120, 25) << "得到文件文本";
  QTest::newRow("Edit2") << "Edit2" << QRect(82, 54, 247, 21) << "";
  QTest::newRow("Button2") << "Button2" << QRect(481, 53, 120, 25) << "下载并提取文本";
  QTest::newRow("Edit3") << "Edit3" << QRect(401, 54, 56, 21) << "";
  QTest::newRow("BitBtn2") << "BitBtn2" << QRect(403, 16, 60, 20) << "选择";
  QTest::newRow("Panel2") << "Panel2" << QRect(4, 125, 789, 568) << QString();
  QTest::newRow("RichEdit1") << "RichEdit1" << QRect(4, 4, 781, 560) << QString();
}

// Geometry is checked once the layouts have run, on a shown window.
void ExtracterFrmTest::controlsFollowTheDesign() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(QString, caption);
  // The constructor takes the list of library paths to try. The fake is given so that the buttons
  // are bound, though this test calls nothing.
  TExtracterFrm form({FAKE_LIBRARY});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(form.size(), QSize(797, 697));
  QCOMPARE(form.windowTitle(), QStringLiteral("Mirtavo 文件正文提取示例"));
  auto* const control = form.findChild<QWidget*>(name);
  QVERIFY(control);
  QCOMPARE(control->geometry(), geometry);
  // Only rows with a non-null caption compare the control's text property.
  if (!caption.isNull()) QCOMPARE(control->property("text").toString(), caption);
}

void ExtracterFrmTest::missingLibraryLeavesOnlyTheFileDialog() {
  // When no library can be opened, the buttons that call the library are disabled, but the file
  // chooser stays usable.
  TExtracterFrm form({QStringLiteral("/nonexistent/libmirtavo64.so.2")});
  QCOMPARE(form.RichEdit1->toPlainText(), kMissingLibraryMessage);
  QVERIFY(!form.Button1->isEnabled());
  QVERIFY(!form.Button2->isEnabled());
  QVERIFY(form.BitBtn2->isEnabled());

  const QString chosen = QStringLiteral(DEMO_FIXTURES "/sample.txt");
  // Queued before the click: the chooser's exec runs the event loop, and this callback then finds
  // the dialog as the active modal widget, selects the fixture and accepts it.
  QTimer::singleShot(0, &form, [chosen] {
    auto* const dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->selectFile(chosen);
    static_cast<QDialog*>(dialog)->accept();  // the file dialog checks the choice
  });
  form.BitBtn2->click();
  // The chosen path lands in Edit1 unchanged.
  QCOMPARE(form.Edit1->text(), chosen);
}

void ExtracterFrmTest::missingExportBindsNothing() {
  QTemporaryDir work;
  const QString eventsFile = work.filePath(QStringLiteral("events"));
  // The fake writes its log to this file when it is unloaded. The braces destroy the form, closing
  // the fake, before the file is read.
  qputenv("MIRTAVO_FAKE_EVENTS_FILE", QFile::encodeName(eventsFile));
  {
    // Binding stops at the missing export, so Load is never called, yet Unload still reaches the
    // library when the window closes.
    TExtracterFrm form({FAKE_LIBRARY_WITHOUT_HTTP_TO_STRING});
    QCOMPARE(form.RichEdit1->toPlainText(), kMissingExportMessage);
    QVERIFY(!form.Button1->isEnabled());
    QVERIFY(!form.Button2->isEnabled());
  }
  // Unset at once so that later tests' windows do not overwrite this file when they close.
  qunsetenv("MIRTAVO_FAKE_EVENTS_FILE");
  QFile events(eventsFile);
  QVERIFY(events.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(events.readAll()), QStringLiteral("Unload\nclosed\n"));  // no Load
}

void ExtracterFrmTest::closingUnloadsBeforeClosingTheLibrary() {
  QTemporaryDir work;
  const QString eventsFile = work.filePath(QStringLiteral("events"));
  qputenv("MIRTAVO_FAKE_EVENTS_FILE", QFile::encodeName(eventsFile));
  {
    // The first path fails and the second is taken, so a missing library earlier in the list
    // leaves no message and both buttons bound.
    TExtracterFrm form({QStringLiteral("/nonexistent/libmirtavo64.so.2"), FAKE_LIBRARY});
    QCOMPARE(form.RichEdit1->toPlainText(), QString());
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(form.Button2->isEnabled());
    // The window calls Load with tmp/ as soon as a library is bound.
    QCOMPARE(FakeEvents(), QStringLiteral("Load(tmp/)\n"));
  }
  qunsetenv("MIRTAVO_FAKE_EVENTS_FILE");
  QFile events(eventsFile);
  QVERIFY(events.open(QIODevice::ReadOnly));
  // The order proves that Unload reached the library before dlclose ran the fake's destructor,
  // which appends closed.
  QCOMPARE(QString::fromUtf8(events.readAll()), QStringLiteral("Load(tmp/)\nUnload\nclosed\n"));
}

// Codes 0 to 8 each have a text. Any other code, including a negative one, maps to an empty
// string.
void ExtracterFrmTest::errorCodeTexts_data() {
  QTest::addColumn<qint64>("code");
  QTest::addColumn<QString>("text");
  QTest::newRow("0 success") << qint64(0) << "ok";
  QTest::newRow("1 reader failure") << qint64(1) << "未知错误";
  QTest::newRow("2 source missing") << qint64(2) << "提取源文件不存在";
  QTest::newRow("3 output not written") << qint64(3) << "保存目标文件失败";
  QTest::newRow("4 too large") << qint64(4) << "提取的源文件超出设置的大小范围";
  QTest::newRow("5 unsupported") << qint64(5) << "不支持的提取文件格式";
  QTest::newRow("6 no text interface") << qint64(6) << "得到接口失败";
  QTest::newRow("7 download failed") << qint64(7) << "HTTP下载文件失败";
  QTest::newRow("8 nothing downloaded") << qint64(8) << "HTTP文件为空";
  QTest::newRow("9 unknown") << qint64(9) << "";
  QTest::newRow("-1 unknown") << qint64(-1) << "";
}

void ExtracterFrmTest::errorCodeTexts() {
  QFETCH(qint64, code);
  QFETCH(QString, text);
  // ErrorCodeText is static, so this needs neither a window nor a library.
  QCOMPARE(TExtracterFrm::ErrorCodeText(code), text);
}

// answer is what the fake returns, text is the decoded result, and error is filled only when the
// whole answer is the marker followed by digits alone.
void ExtracterFrmTest::fileResultsAreDecodedAndFreedOnce_data() {
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("error");
  QTest::newRow("plain text") << QByteArray("正文 text\n") << "正文 text\n" << "";
  QTest::newRow("empty text") << QByteArray("") << "" << "";
  QTest::newRow("code 2") << QByteArray("@ErrCode:2") << "@ErrCode:2" << "提取源文件不存在";
  QTest::newRow("code 5") << QByteArray("@ErrCode:5") << "@ErrCode:5" << "不支持的提取文件格式";
  QTest::newRow("code 8") << QByteArray("@ErrCode:8") << "@ErrCode:8" << "HTTP文件为空";
  QTest::newRow("code 0") << QByteArray("@ErrCode:0") << "@ErrCode:0" << "ok";
  // Code 12 has the right form but no text, so the error stays empty.
  QTest::newRow("code without text") << QByteArray("@ErrCode:12") << "@ErrCode:12" << "";
  // A code too long for a 64-bit integer counts as no code at all rather than wrapping.
  QTest::newRow("overlong code")
      << QByteArray("@ErrCode:99999999999999999999") << "@ErrCode:99999999999999999999" << "";
  QTest::newRow("marker alone") << QByteArray("@ErrCode:") << "@ErrCode:" << "";
  // A blank, trailing letters, text before the marker or a line break all disqualify the answer,
  // so a document that quotes the marker is kept as plain text with no error.
  QTest::newRow("marker then blank") << QByteArray("@ErrCode: 5") << "@ErrCode: 5" << "";
  QTest::newRow("marker then letters") << QByteArray("@ErrCode:5x") << "@ErrCode:5x" << "";
  QTest::newRow("marker inside a document")
      << QByteArray("log line @ErrCode:5 kept") << "log line @ErrCode:5 kept" << "";
  QTest::newRow("marker after a line end") << QByteArray("a\n@ErrCode:5") << "a\n@ErrCode:5" << "";
  // An invalid UTF-8 byte becomes U+FFFD instead of failing the decode.
  QTest::newRow("invalid UTF-8") << QByteArray("a\xff" "b") << "a\uFFFDb" << "";
}

void ExtracterFrmTest::fileResultsAreDecodedAndFreedOnce() {
  QFETCH(QByteArray, answer);
  QFETCH(QString, text);
  QFETCH(QString, error);
  TExtracterFrm form({FAKE_LIBRARY});
  SetFakeAnswer(answer.constData());
  // The path need not exist: FileToText goes straight to the library, while the button checks the
  // file first.
  const auto result = form.FileToText(QStringLiteral("/docs/文档.docx"));
  QCOMPARE(result.Text, text);
  QCOMPARE(result.Error, error);
  // Exactly one FreeString per answer, and the fake logs it only for a pointer it handed out, so a
  // double free or a free of a copy would show up here.
  QCOMPARE(FakeEvents(), QStringLiteral("Load(tmp/)\nToString(/docs/文档.docx)\nFreeString\n"));
}

void ExtracterFrmTest::nullAddressResultSaysSo() {
  TExtracterFrm form({FAKE_LIBRARY});
  // A null result gets its own message and, with nothing to free, no FreeString.
  SetFakeAnswer(nullptr);
  // An empty extension reaches the library as null, and the timeout of 5 passes through unchanged.
  const auto result = form.UrlToText(QStringLiteral("http://h/a"), QString(), 5);
  QCOMPARE(result.Text, QString());
  QCOMPARE(result.Error, QStringLiteral("得到文本失败"));
  QCOMPARE(FakeEvents(), QStringLiteral("Load(tmp/)\nHttpToString(http://h/a|<null>|5|<null>)\n"));
}

// nullAnswer separates a null return from an empty string. freed is the expected FreeString log
// line, and it is empty when nothing was handed out.
void ExtracterFrmTest::fileButtonShowsTextOrMessage_data() {
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<bool>("nullAnswer");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("freed");
  QTest::newRow("text") << QByteArray("第一行\n<b>second</b> &amp;") << false
                        << "第一行\n<b>second</b> &amp;" << "FreeString\n";
  QTest::newRow("empty text") << QByteArray() << false << "" << "FreeString\n";
  QTest::newRow("result code") << QByteArray("@ErrCode:5") << false << "不支持的提取文件格式"
                               << "FreeString\n";
  QTest::newRow("document quoting the marker")
      << QByteArray("see @ErrCode:2") << false << "see @ErrCode:2" << "FreeString\n";
  // A null return from ToString shows a message and leaves nothing to free.
  QTest::newRow("null result") << QByteArray() << true << "加载函数失败" << "";
}

void ExtracterFrmTest::fileButtonShowsTextOrMessage() {
  QFETCH(QByteArray, answer);
  QFETCH(bool, nullAnswer);
  QFETCH(QString, shown);
  QFETCH(QString, freed);
  TExtracterFrm form({FAKE_LIBRARY});
  SetFakeAnswer(nullAnswer ? nullptr : answer.constData());
  const QString path = QStringLiteral(DEMO_FIXTURES "/sample.txt");
  form.Edit1->setText(path);
  // The left-over text proves that the area is replaced rather than appended to.
  form.RichEdit1->setPlainText(QStringLiteral("left over"));
  form.Button1->click();
  // The answer is set as plain text, so its markup and entities come back literally; rendered as
  // HTML, the tags would be lost.
  QCOMPARE(form.RichEdit1->toPlainText(), shown);
  // The label ends in milliseconds with one decimal, for example 12.3.
  QVERIFY2(QRegularExpression(QStringLiteral("^提取文本用时：\\d+\\.\\d毫秒$"))
               .match(form.Label4->text())
               .hasMatch(),
           qPrintable(form.Label4->text()));
  QCOMPARE(FakeEvents(), "Load(tmp/)\nToString(" + path + ")\n" + freed);
}

void ExtracterFrmTest::refusalsCallNothing_data() {
  QTest::addColumn<bool>("byAddress");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("message");
  // The message quotes the path exactly as typed, blanks and markup included.
  const auto missingFile = [](const QString& path) {
    return QStringLiteral("文件\"") + path + QStringLiteral("\"不存在！");
  };
  const QString noAddress = QStringLiteral("请输入网址！");
  const std::pair<const char*, QString> files[] = {
      {"missing file", QStringLiteral(DEMO_FIXTURES "/no such file.txt")},
      {"empty path", QString()},
      {"a folder", QStringLiteral(DEMO_FIXTURES)},
      {"path with blanks kept", QStringLiteral(" " DEMO_FIXTURES "/sample.txt")},
      {"path that looks like markup", QStringLiteral("<b>x</b>.txt")},
  };
  for (const auto& [name, path] : files) {
    QTest::newRow(name) << false << path << missingFile(path);
  }
  QTest::newRow("empty address") << true << QString() << noAddress;
  QTest::newRow("blank address") << true << QStringLiteral("   ") << noAddress;
  // An address made only of blanks and control characters counts as empty.
  QTest::newRow("blanks and controls") << true << QStringLiteral("\t \u0001\r\n") << noAddress;
}

// A missing file or a blank address: a message naming the input as typed, the text area
// cleared, the time label kept, nothing asked of the library.
void ExtracterFrmTest::refusalsCallNothing() {
  QFETCH(bool, byAddress);
  QFETCH(QString, typed);
  QFETCH(QString, message);
  TExtracterFrm form({FAKE_LIBRARY});
  (byAddress ? form.Edit2 : form.Edit1)->setText(typed);
  form.Edit3->setText(QStringLiteral(".pdf"));
  form.RichEdit1->setPlainText(QStringLiteral("left over"));
  const QString timeCaption = form.Label4->text();
  // Made before the click so that its timer is waiting when the modal box opens.
  MessageBoxAnswer box;
  (byAddress ? form.Button2 : form.Button1)->click();
  QVERIFY(box.Seen);
  QCOMPARE(box.Text, message);
  // Plain text format keeps a path that looks like markup from being rendered.
  QCOMPARE(box.Format, Qt::PlainText);
  QCOMPARE(box.Title, QCoreApplication::applicationName());
  QCOMPARE(box.ButtonCount, 1);
  QCOMPARE(form.RichEdit1->toPlainText(), QString());
  QCOMPARE(form.Label4->text(), timeCaption);
  // Only the Load from construction appears, so neither ToString nor HttpToString was called.
  QCOMPARE(FakeEvents(), QStringLiteral("Load(tmp/)\n"));
}

void ExtracterFrmTest::addressButtonTrimsItsInput_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<QString>("extension");
  QTest::addColumn<QString>("call");
  // call is the address and extension as the library receives them, with <null> standing for a
  // null pointer.
  QTest::newRow("as typed") << "http://h/a.pdf" << ".pdf" << "http://h/a.pdf|.pdf";
  QTest::newRow("blanks around both") << "  http://h/a.pdf \t" << " .pdf  " << "http://h/a.pdf|.pdf";
  QTest::newRow("control characters around")
      << QStringLiteral("\u0001http://h/\u007f") << "\t.docx\u0085" << "http://h/|.docx";
  // Only the ends are trimmed, so the inner blank stays.
  QTest::newRow("inner blanks kept") << " http://h/a b " << "" << "http://h/a b|<null>";
  QTest::newRow("empty extension is null") << "http://h/a" << "" << "http://h/a|<null>";
  QTest::newRow("blank extension is null") << "http://h/a" << "   " << "http://h/a|<null>";
  // No dot is added; the extension is passed on as typed.
  QTest::newRow("extension without dot passed on") << "http://h/a" << "pdf" << "http://h/a|pdf";
}

void ExtracterFrmTest::addressButtonTrimsItsInput() {
  QFETCH(QString, address);
  QFETCH(QString, extension);
  QFETCH(QString, call);
  TExtracterFrm form({FAKE_LIBRARY});
  SetFakeAnswer("downloaded text");
  form.Edit2->setText(address);
  form.Edit3->setText(extension);
  form.Button2->click();
  QCOMPARE(form.RichEdit1->toPlainText(), QStringLiteral("downloaded text"));
  QVERIFY2(QRegularExpression(QStringLiteral("^下载文件，提取文本共用时：\\d+\\.\\d毫秒$"))
               .match(form.Label4->text())
               .hasMatch(),
           qPrintable(form.Label4->text()));
  // The button passes a timeout of 120000 ms and a null params argument.
  QCOMPARE(FakeEvents(), "Load(tmp/)\nHttpToString(" + call + "|120000|<null>)\nFreeString\n");
}

// The label shows milliseconds of the library call itself.
void ExtracterFrmTest::timeTakenCoversTheCall() {
  TExtracterFrm form({FAKE_LIBRARY});
  SetFakeAnswer("text");
  // Each call sleeps 60 ms, so a time measured around the call cannot be below 60.
  SetFakeDelay(60);
  form.Edit1->setText(QStringLiteral(DEMO_FIXTURES "/sample.txt"));
  form.Button1->click();
  const auto match =
      QRegularExpression(QStringLiteral("^提取文本用时：(\\d+\\.\\d)毫秒$")).match(form.Label4->text());
  QVERIFY2(match.hasMatch(), qPrintable(form.Label4->text()));
  // For example, 61.4 after a 60 ms sleep plus overhead.
  const double shownMs = match.captured(1).toDouble();
  // The upper bound only tells milliseconds from a finer unit; it leaves room for a busy machine.
  QVERIFY2(shownMs >= 60.0 && shownMs < 30000.0, qPrintable(match.captured(1)));
}

void ExtracterFrmTest::realLibraryConvertsThroughTheWindow_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QString>("shown");
  // These rows run against the real library and its fixtures. The unknown extension comes back as
  // code 5 and is shown as that code's text.
  QTest::newRow("plain text") << "sample.txt" << "mirtavo 演示：纯文本样例\n第二行 second line\n";
  QTest::newRow("unsupported format") << "sample.unknownformat" << "不支持的提取文件格式";
}

// The window's grab is saved when MIRTAVO_DEMO_SCREENSHOT names a file
// (scripts/demo_screenshot.sh).
void ExtracterFrmTest::realLibraryConvertsThroughTheWindow() {
  QFETCH(QString, fileName);
  QFETCH(QString, shown);
  TExtracterFrm form({REAL_LIBRARY});
  QVERIFY(form.Button1->isEnabled());
  form.Edit1->setText(QStringLiteral(DEMO_FIXTURES "/") + fileName);
  form.Button1->click();
  QCOMPARE(form.RichEdit1->toPlainText(), shown);
  QVERIFY(form.Label4->text().startsWith(QStringLiteral("提取文本用时：")));

  const QString screenshot = qEnvironmentVariable("MIRTAVO_DEMO_SCREENSHOT");
  // Only the plain text row saves the grab, after filling the address fields so that the picture
  // shows them.
  if (QTest::currentDataTag() == QLatin1String("plain text") && !screenshot.isEmpty()) {
    form.Edit2->setText(QStringLiteral("https://example.com/report.pdf"));
    form.Edit3->setText(QStringLiteral(".pdf"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.grab().save(screenshot));
  }
}

// QTEST_MAIN builds the QApplication the widgets need and runs every private slot.
QTEST_MAIN(ExtracterFrmTest)
#include "ExtracterMainTests.moc"
