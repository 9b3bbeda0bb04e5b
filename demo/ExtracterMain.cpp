/*
 * Builds the window, then dlopens each library file in turn and, once all six conversion exports
 * resolve, calls the library's Load. Each conversion button passes UTF-8 strings to one export and
 * hands the returned string to TakeLibraryText, which decodes it, gives it back to FreeString and
 * maps a whole-text result code to a message. ShowResult then shows the text or the message, and
 * the time taken. The library handle and the bound function pointers are the state the methods
 * share, and they are set only during construction.
 */
#include "ExtracterMain.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <optional>

extern "C" {
// Load and Unload are looked up at each call instead of being bound with the others, so a library
// that lacks either can still convert: LoadDll and UnloadDll skip a missing one.
typedef void (*TLoad)(const char* tempPath);
typedef void (*TUnload)();
}

namespace {

// This name is tried beside the program and then on its own, which dlopen resolves through the
// loader's search path because it has no slash.
const QString kLibraryFileName = QStringLiteral("libmirtavo64.so.2");
// The library's temporary folder, relative to the current folder.
constexpr const char* kTempFolder = "tmp/";
// Two minutes, handed to HttpToString as its Timeout argument.
constexpr std::uint32_t kDownloadTimeoutMs = 120000;
const QString kResultCodeMarker = QStringLiteral("@ErrCode:");

// The library reports a failure as the whole text "@ErrCode:" followed by the decimal code;
// the marker inside a document's text belongs to the document.
std::optional<qint64> ResultCodeOf(const QString& text) {
  // Examples: "@ErrCode:" alone, or text without the marker, gives nothing; "@ErrCode:5" gives 5;
  // "@ErrCode:5 " or "@ErrCode:-5" gives nothing, since every character after the marker must be
  // an ASCII digit.
  if (!text.startsWith(kResultCodeMarker) || text.size() == kResultCodeMarker.size()) {
    return std::nullopt;
  }
  const QStringView digits = QStringView(text).mid(kResultCodeMarker.size());
  for (const QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  // A value above the qint64 maximum fails toLongLong and yields -1, which ErrorCodeText has no
  // message for, so the text is shown as returned.
  bool fits = false;
  const qint64 code = digits.toLongLong(&fits);
  return fits ? code : -1;  // too long for any code: a code without text
}

// Other_Control covers control characters such as tab and newline; other spaces, such as the
// no-break space, are kept.
bool IsBlankOrControl(QChar c) {
  return c == u' ' || c.category() == QChar::Other_Control;
}

QString TrimBlanksAndControls(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// A simple modal message: the text as it stands, one OK button, the program's name as title,
// centred on the screen.
void ShowMessage(const QString& text) {
  // Plain text, so a path that holds markup characters is shown as it stands; exec blocks until
  // the box is closed.
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

template <typename Control>
Control* Place(Control* control, const char* name, const QRect& geometry) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
  return control;
}

QLabel* NewLabel(const QString& caption, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

QStringList DefaultLibraryFiles() {
  return {QCoreApplication::applicationDirPath() + u'/' + kLibraryFileName, kLibraryFileName};
}

// The deleter PLib uses; unique_ptr calls it only for a non-null handle, so it never receives the
// null of a failed dlopen.
void TExtracterFrm::CloseLibrary::operator()(void* handle) const {
  dlclose(handle);  // nothing to do about a failure while closing
}

// The controls come first because FormCreate writes its failure messages into RichEdit1 and
// disables the conversion buttons.
TExtracterFrm::TExtracterFrm(const QStringList& libraryFiles, QWidget* parent) : QWidget(parent) {
  CreateControls();
  FormCreate(libraryFiles);
}

TExtracterFrm::~TExtracterFrm() { FormDestroy(); }

// Positions and sizes are those of the window's design at 96 dpi; the two panels keep their
// places (top strip, rest of the window) when the window is resized.
void TExtracterFrm::CreateControls() {
  setObjectName(QStringLiteral("ExtracterFrm"));
  setWindowTitle(QStringLiteral("Mirtavo 文件正文提取示例"));
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setStyleHint(QFont::SansSerif);  // the platform's sans font where Tahoma is missing
  tahoma.setPixelSize(11);
  setFont(tahoma);

  // The layout replaces these geometries: the fixed height pins Panel1 at 125 pixels, and stretch
  // factor 1 gives Panel2 all the remaining height.
  Panel1 = Place(new QFrame(this), "Panel1", {4, 0, 789, 125});
  Panel1->setFixedHeight(125);
  Panel2 = Place(new QFrame(this), "Panel2", {4, 125, 789, 568});
  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(4, 0, 4, 4);
  formLayout->setSpacing(0);
  formLayout->addWidget(Panel1);
  formLayout->addWidget(Panel2, 1);

  // Panel1 has no layout, so its labels, edits and buttons stay at these absolute positions and do
  // not move or grow when the window is resized.
  Label1 = Place(NewLabel(QStringLiteral("选择文件："), Panel1), "Label1", {9, 21, 60, 13});
  Label2 = Place(NewLabel(QStringLiteral("文件网址："), Panel1), "Label2", {9, 60, 60, 13});
  Label3 = Place(NewLabel(QStringLiteral("文件后缀："), Panel1), "Label3", {337, 60, 60, 13});
  Label4 = Place(NewLabel(QStringLiteral("提取文本用时："), Panel1), "Label4", {82, 101, 84, 13});
  Edit1 = Place(new QLineEdit(Panel1), "Edit1", {82, 15, 315, 21});
  Button1 = Place(new QPushButton(QStringLiteral("得到文件文本"), Panel1), "Button1", {481, 13, 120, 25});
  Edit2 = Place(new QLineEdit(Panel1), "Edit2", {82, 54, 247, 21});
  Button2 = Place(new QPushButton(QStringLiteral("下载并提取文本"), Panel1), "Button2", {481, 53, 120, 25});
  Edit3 = Place(new QLineEdit(Panel1), "Edit3", {401, 54, 56, 21});
  BitBtn2 = Place(new QPushButton(QStringLiteral("选择"), Panel1), "BitBtn2", {403, 16, 60, 20});
  BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  BitBtn2->setIconSize({12, 12});

  // panel2Layout then sizes RichEdit1 to fill Panel2 less 4-pixel margins, so the editor follows
  // the window.
  RichEdit1 = Place(new QPlainTextEdit(Panel2), "RichEdit1", {4, 4, 781, 560});
  auto* panel2Layout = new QVBoxLayout(Panel2);
  panel2Layout->setContentsMargins(4, 4, 4, 4);
  panel2Layout->addWidget(RichEdit1);

  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

  resize(797, 697);

  connect(BitBtn2, &QPushButton::clicked, this, &TExtracterFrm::BitBtn2Click);
  connect(Button1, &QPushButton::clicked, this, &TExtracterFrm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TExtracterFrm::Button2Click);
}

// A failed dlopen leaves PLib null and the loop goes on to the next file; an empty list leaves
// PLib null, which turns conversions off below.
void TExtracterFrm::FormCreate(const QStringList& libraryFiles) {
  for (const QString& file : libraryFiles) {
    PLib.reset(dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL));
    if (PLib) break;
  }
  // Only the two conversion buttons are turned off; the file chooser stays usable, and the message
  // is left in RichEdit1.
  const auto refuseConversions = [this](const QString& message) {
    RichEdit1->setPlainText(message);
    Button1->setEnabled(false);
    Button2->setEnabled(false);
  };
  if (!PLib) {
    refuseConversions(QStringLiteral("加载DLL错误，请查看DLL文件位置是否正确！"));
    return;
  }
  // Without every export a click would call through a null pointer.
  if (!BindDllFunctions()) {
    refuseConversions(QStringLiteral("加载DLL函数错误！"));
    return;
  }
  // Load runs only once all six exports are bound.
  LoadDll();
}

// Unload joins the library's own threads, so the library can be closed right after it.
void TExtracterFrm::FormDestroy() {
  if (!PLib) return;
  UnloadDll();
  PLib.reset();
}

template <typename Function>
Function TExtracterFrm::Export(const char* name) const {
  // dlsym gives null for a missing symbol, and each caller tests for that before calling.
  return reinterpret_cast<Function>(dlsym(PLib.get(), name));
}

bool TExtracterFrm::BindDllFunctions() {
  const auto lastError = Export<TLastError>("LastErr");
  const auto toTextFile = Export<TToTextFile>("ToTextFile");
  const auto toString = Export<TToString>("ToString");
  const auto httpToTextFile = Export<THttpToTextFile>("HttpToTextFile");
  const auto httpToString = Export<THttpToString>("HttpToString");
  const auto freeString = Export<TFreeString>("FreeString");
  // The members are set only when all six symbols resolve, so a library that has only some of them
  // leaves every pointer null.
  if (!lastError || !toTextFile || !toString || !httpToTextFile || !httpToString || !freeString) {
    return false;
  }
  FLastError = lastError;
  FToTextFile = toTextFile;
  FToString = toString;
  FHttpToTextFile = httpToTextFile;
  FHttpToString = httpToString;
  FFreeString = freeString;
  return true;
}

void TExtracterFrm::LoadDll() {
  if (const auto load = Export<TLoad>("Load")) load(kTempFolder);
}

void TExtracterFrm::UnloadDll() {
  if (!PLib) return;
  if (const auto unload = Export<TUnload>("Unload")) unload();
}

// Example: "@ErrCode:0" maps to "ok", which is not empty, so ShowResult replaces the text with
// "ok"; codes outside 0 to 8, -1 included, map to empty and the text stays.
QString TExtracterFrm::ErrorCodeText(qint64 code) {
  switch (code) {
    case 0: return QStringLiteral("ok");
    case 1: return QStringLiteral("未知错误");
    case 2: return QStringLiteral("提取源文件不存在");
    case 3: return QStringLiteral("保存目标文件失败");
    case 4: return QStringLiteral("提取的源文件超出设置的大小范围");
    case 5: return QStringLiteral("不支持的提取文件格式");
    case 6: return QStringLiteral("得到接口失败");
    case 7: return QStringLiteral("HTTP下载文件失败");
    case 8: return QStringLiteral("HTTP文件为空");
    default: return {};
  }
}

TExtracterFrm::TextResult TExtracterFrm::TakeLibraryText(char* result,
                                                         const QString& nullResultError) {
  // A null return gives no text and the caller's message, and nothing is handed to FreeString.
  if (!result) return {QString(), nullResultError};
  // The unique_ptr hands the string to FreeString when the function returns, after fromUtf8 has
  // copied it into the QString.
  const std::unique_ptr<char, TFreeString> owned(result, FFreeString);
  TextResult decoded{QString::fromUtf8(owned.get()), QString()};
  if (const auto code = ResultCodeOf(decoded.Text)) decoded.Error = ErrorCodeText(*code);
  return decoded;
}

TExtracterFrm::TextResult TExtracterFrm::FileToText(const QString& path) {
  // The temporary from toUtf8 lives until the end of the full expression, so its pointer stays
  // valid for the whole library call.
  return TakeLibraryText(FToString(path.toUtf8().constData()), QStringLiteral("加载函数失败"));
}

TExtracterFrm::TextResult TExtracterFrm::UrlToText(const QString& address, const QString& extension,
                                                   std::uint32_t timeoutMs) {
  // An empty extension is passed as null, and the parameters argument is null in every call.
  const QByteArray extensionUtf8 = extension.toUtf8();
  char* const result = FHttpToString(address.toUtf8().constData(),
                                     extension.isEmpty() ? nullptr : extensionUtf8.constData(),
                                     timeoutMs, nullptr);
  return TakeLibraryText(result, QStringLiteral("得到文本失败"));
}

void TExtracterFrm::BitBtn2Click() {
  // A cancelled dialog leaves Edit1 as it was; only the first selected file is used.
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QStringList chosen = OpenDialog1->selectedFiles();
  if (!chosen.isEmpty()) Edit1->setText(chosen.constFirst());
}

void TExtracterFrm::Button1Click() {
  // Cleared first so an earlier result does not stay on screen when the path is refused.
  RichEdit1->clear();
  const QString path = Edit1->text();
  // isFile is false for a folder or a missing path, so both are refused before the library is
  // called.
  if (!QFileInfo(path).isFile()) {
    ShowMessage(QStringLiteral("文件\"") + path + QStringLiteral("\"不存在！"));
    return;
  }
  QElapsedTimer clock;
  clock.start();
  ShowResult(FileToText(path), clock, QStringLiteral("提取文本用时："));
}

void TExtracterFrm::Button2Click() {
  RichEdit1->clear();
  // Both fields are trimmed; a blank extension becomes empty and so reaches the library as null.
  const QString address = TrimBlanksAndControls(Edit2->text());
  if (address.isEmpty()) {
    ShowMessage(QStringLiteral("请输入网址！"));
    return;
  }
  QElapsedTimer clock;
  clock.start();
  ShowResult(UrlToText(address, TrimBlanksAndControls(Edit3->text()), kDownloadTimeoutMs), clock,
             QStringLiteral("下载文件，提取文本共用时："));
}

// The time taken includes showing the text; the message for a result code then replaces it.
void TExtracterFrm::ShowResult(const TextResult& result, const QElapsedTimer& clock,
                               const QString& timeCaption) {
  RichEdit1->setPlainText(result.Text);
  // Nanoseconds divided by 1e6 give milliseconds, printed with one decimal: 12345678 ns shows as
  // 12.3.
  const double elapsedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  if (!result.Error.isEmpty()) RichEdit1->setPlainText(result.Error);
  Label4->setText(timeCaption + QString::asprintf("%.1f", elapsedMs) + QStringLiteral("毫秒"));
  Label4->adjustSize();  // the label grows with its caption
}
