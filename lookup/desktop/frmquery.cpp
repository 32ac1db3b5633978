#include "frmquery.h"

#include "accessible_names.h"
#include "batch_run.h"
#include "browser.h"
#include "delay_value.h"
#include "fit_to_screen.h"
#include "frmcolumn.h"
#include "import.h"
#include "import_source.h"
#include "keyboard.h"
#include "message_box.h"
#include "opensave.h"
#include "pasted_list.h"
#include "program_icon.h"
#include "protocol.h"
#include "result_workbook.h"
#include "system_colours.h"
#include "transport.h"
#include "twips.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace varnel {

namespace {
template <typename T, typename... Args> T* Make(QWidget* parent, const char* name, Args&&... args) {
    auto* widget = new T(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The Windows layout's font is SimSun 9 pt (12 px); elsewhere the first Chinese font present
// stands in, and with none of them the desktop's default (which falls back per glyph).
QFont WindowFont(const QFont& base) {
    QFont font = base;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback"),
                      base.family()});
    font.setPixelSize(12);
    return font;
}

void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(TwipsRect(left, top, width, height));
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void SetButtonFaceBackground(QLineEdit* box) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
}

// The one local file of a drop, or why the drop is not one (a message for the user).
struct DroppedFile {
    QString path;
    QString refusal;
};

// Ctrl+V (the platform's paste keys) in the value list.
class PasteKeys : public QObject {
public:
    PasteKeys(QObject* parent, std::function<void()> paste)
        : QObject(parent), paste_(std::move(paste)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            paste_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> paste_;
};

DroppedFile ReadDrop(const QMimeData* data) {
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.size() > 1)
        return {{}, QStringLiteral("一次只能导入一个文件，请只拖入一个要导入的文件。")};
    if (urls.isEmpty() || !urls.first().isLocalFile() || urls.first().toLocalFile().isEmpty())
        return {{}, QStringLiteral("拖入的不是文件，请拖入一个要导入的文本文件。")};
    const QString path = QDir::toNativeSeparators(urls.first().toLocalFile());
    if (QFileInfo(path).isDir())
        return {{}, QStringLiteral("拖入的是文件夹，请拖入一个要导入的文本文件。")};
    return {path, {}};
}
} // namespace

frmquery::frmquery(QWidget* parent) : QWidget(parent) {
    BuildLayout();
}
frmquery::~frmquery() = default;

void frmquery::BuildLayout() {
    setObjectName(QStringLiteral("frmquery"));
    Frame1 = Make<QGroupBox>(this, "Frame1", QStringLiteral("查询设置"));
    Frame2 = Make<QGroupBox>(this, "Frame2", QStringLiteral("查询结果"));
    Frame3 = Make<QGroupBox>(this, "Frame3", QStringLiteral("帐户信息"));
    Frame4 = Make<QGroupBox>(this, "Frame4", QStringLiteral("网络延时设置"));
    Label3 = Make<QLabel>(Frame3, "Label3", QStringLiteral("用户名："));
    Label9 = Make<QLabel>(Frame3, "Label9");
    Label8 = Make<QLabel>(Frame3, "Label8", QStringLiteral("查询点数："));
    Label10 = Make<QLabel>(Frame3, "Label10");
    Command1 = Make<QPushButton>(Frame3, "Command1", QStringLiteral("刷 新"));
    Command2 = Make<QPushButton>(Frame3, "Command2", QStringLiteral("购买点数"));
    Label6 = Make<QLabel>(Frame4, "Label6",
                          QStringLiteral("单个查询间隔时间                  不能小于10"));
    Text5 = Make<QLineEdit>(Frame4, "Text5", QString::number(kDefaultDelayMs));
    Label7 = Make<QLabel>(Frame4, "Label7", QStringLiteral("1秒=1000"));
    Label4 = Make<QLabel>(Frame1, "Label4", QStringLiteral("打开的文件:"));
    Text3 = Make<QLineEdit>(Frame1, "Text3");
    Label5 = Make<QLabel>(Frame1, "Label5", QStringLiteral("保存的文件:"));
    Text4 = Make<QLineEdit>(Frame1, "Text4");
    Command3 = Make<QPushButton>(Frame1, "Command3", QStringLiteral("导入文件"));
    Label1 = Make<QLabel>(Frame1, "Label1");
    Label2 = Make<QLabel>(Frame1, "Label2");
    Line1 = Make<QFrame>(Frame1, "Line1");
    // The option buttons' names and captions come from the kinds' table.
    for (const LookupKind kind : AllLookupKinds()) {
        const LookupKindInfo& info = InfoFor(kind);
        auto* option = new QRadioButton(info.caption, Frame1);
        option->setObjectName(info.optionButton);
    }
    Option1 = OptionFor(LookupKind::card);
    Option2 = OptionFor(LookupKind::mob);
    Option3 = OptionFor(LookupKind::ip);
    Option4 = OptionFor(LookupKind::uid);
    Command5 = Make<QPushButton>(Frame1, "Command5", QStringLiteral("开始查询"));
    List1 = Make<QListWidget>(Frame2, "List1");
    Text1 = Make<QPlainTextEdit>(Frame2, "Text1");
    connect(Command5, &QPushButton::clicked, this, &frmquery::Command5_Click);
    connect(Command1, &QPushButton::clicked, this, &frmquery::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmquery::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmquery::Command3_Click);
    // textChanged, not textEdited: the check also runs when code sets the text.
    connect(Text5, &QLineEdit::textChanged, this, &frmquery::Text5_Change);

    // Window: fixed size, close box only.
    setWindowTitle(QStringLiteral("Varnel V1.0.0"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Twips(9720), Twips(10215));
    setFont(WindowFont(font()));

    Place(Frame3, 120, 158, 2895, 1935);
    Place(Frame4, 120, 2280, 2895, 1575);
    Place(Frame1, 3120, 158, 6495, 3735);
    Place(Frame2, 120, 4080, 9495, 6015);

    Place(Label3, 120, 480, 735, 255);
    Place(Label9, 1080, 480, 1575, 255);
    Place(Label8, 120, 960, 975, 375);
    Place(Label10, 1080, 960, 1215, 255);
    Place(Command1, 360, 1380, 975, 358);
    Place(Command2, 1560, 1380, 1095, 358);

    Place(Label6, 240, 560, 1575, 735);
    Place(Text5, 1920, 548, 615, 270);
    Place(Label7, 1920, 1080, 855, 255);

    Place(Label4, 240, 400, 1215, 255);
    Place(Text3, 1560, 360, 4575, 270);
    Place(Label5, 240, 900, 1095, 375);
    Place(Text4, 1560, 840, 4575, 270);
    Place(Command3, 2640, 1320, 1215, 400);
    Place(Label1, 120, 1920, 2895, 255);
    Place(Label2, 3360, 1920, 2895, 255);
    Line1->setGeometry(Twips(0), Twips(2400), Twips(6480), 1);
    Place(Option1, 120, 2680, 1455, 255);
    Place(Option2, 1920, 2680, 1335, 300);
    Place(Option3, 3480, 2680, 1095, 255);
    Place(Option4, 4800, 2680, 1575, 255);
    Place(Command5, 2520, 3120, 1215, 400);

    Place(List1, 120, 360, 2775, 5460);
    Place(Text1, 3000, 330, 6375, 5460);

    for (QLabel* label :
         {Label3, Label9, Label8, Label10, Label6, Label7, Label4, Label5, Label1, Label2}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFocusPolicy(Qt::NoFocus);
    }
    Label6->setWordWrap(true);
    const QColor darkGreen(0, 64, 0);
    SetTextColour(Label9, darkGreen);
    SetTextColour(Label10, darkGreen);

    Text5->setAlignment(Qt::AlignCenter);
    SetButtonFaceBackground(Text3);
    SetButtonFaceBackground(Text4);

    Line1->setFrameShape(QFrame::NoFrame);
    Line1->setAutoFillBackground(true);
    QPalette linePalette = Line1->palette();
    linePalette.setColor(QPalette::Window, ActiveBorderColour(linePalette));
    Line1->setPalette(linePalette);

    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setTabChangesFocus(true);
    Text1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right click and the menu key both come here, at the viewport's place.
    connect(Text1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const std::unique_ptr<QMenu> menu(ResultsMenu());
        menu->exec(Text1->viewport()->mapToGlobal(at));
    });

    // A drop anywhere on the window is the window's: the text boxes take none of their own.
    setAcceptDrops(true);
    for (QWidget* box : std::initializer_list<QWidget*>{Text1, Text3, Text4, Text5})
        box->setAcceptDrops(false);
    List1->setSortingEnabled(false);
    List1->installEventFilter(new PasteKeys(List1, [this] { PasteValues(); }));
    List1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const std::unique_ptr<QMenu> menu(ValuesMenu());
        menu->exec(List1->viewport()->mapToGlobal(at));
    });
    List1->setUniformItemSizes(true); // 32,767 items lay out without measuring each

    // One group of four; none is on at start.
    auto* kinds = new QButtonGroup(Frame1);
    kinds->setExclusive(true);
    for (QRadioButton* option : {Option1, Option2, Option3, Option4}) {
        kinds->addButton(option);
        option->setChecked(false);
    }

    // No default or cancel button: Enter and Esc press nothing.
    for (QPushButton* button : {Command1, Command2, Command3, Command5}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    for (QGroupBox* frame : {Frame1, Frame2, Frame3, Frame4})
        frame->setFocusPolicy(Qt::NoFocus);
    const QList<QWidget*> tabOrder{Text3,   Text4,   Command3, Command5, List1,    Text1, Option1,
                                   Option2, Option3, Option4,  Command1, Command2, Text5};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    // A screen reader names each field by the label beside it (no mnemonic: the captions stay),
    // the two boxes without one by what they hold, the count and progress by their text.
    Label4->setBuddy(Text3);
    Label5->setBuddy(Text4);
    Label6->setBuddy(Text5);
    List1->setAccessibleName(QStringLiteral("待查询数据"));
    Text1->setAccessibleName(QStringLiteral("查询结果"));
    ReadAsItsText(Label1);
    ReadAsItsText(Label2);

    // Enter presses the focused button (there is no default one); Shift+F10 opens the results
    // box's menu everywhere, as the Menu key does.
    EnterPressesFocusedButton(this);
    ShiftF10OpensContextMenu(Text1);

    FitToScreen(this);
}

QRadioButton* frmquery::OptionFor(LookupKind kind) const {
    return Frame1->findChild<QRadioButton*>(InfoFor(kind).optionButton, Qt::FindDirectChildrenOnly);
}

void frmquery::Command1_Click() {
    const QString reply = GetBody(BalanceAddress(), ReplyCharset());
    if (closeRule_.StopAfterWait())
        return;
    const BalanceReading reading = ReadBalanceReply(reply);
    if (reading.isBalance) {
        ShowMessage(QStringLiteral("查询点数更新成功"));
        Label10->setText(reading.text); // a window closed meanwhile still keeps the balance
        return;
    }
    // A failed request brings no text at all; an empty box would tell the user nothing.
    if (reply.trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("无法连接查询服务器，查询点数未更新，请检查网络后重试"));
        return;
    }
    ShowMessage(reading.text);
}

void frmquery::Command2_Click() {
    OpenInBrowser(PageAddress(Page::BuyPoints));
}

void frmquery::Command3_Click() {
    // The choosers leave the window usable, so it may be closed while one is open.
    const auto gone = [this] { return closeRule_.StopAfterWait(); };

    const QString importPath =
        FileDialog(false, QStringLiteral("请选择文件"),
                   QStringLiteral("文本文件 (*.txt)|*.txt|Excel 工作簿 (*.xlsx)|*.xlsx|"
                                  "CSV 文件 (*.csv)|*.csv|所有文件 (*.*)|*.*"));
    if (gone())
        return;
    ImportFile(importPath);
}

void frmquery::ImportFile(const QString& importPath) {
    ImportFrom(importPath, QString());
}

QMenu* frmquery::ValuesMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("List1Menu"));
    QAction* paste = menu->addAction(QStringLiteral("粘贴(&P)"), this, &frmquery::PasteValues);
    paste->setObjectName(QStringLiteral("mnuPaste"));
    paste->setShortcut(QKeySequence::Paste);
    paste->setEnabled(TakesDrops() && !QGuiApplication::clipboard()->text().isEmpty());
    return menu;
}

void frmquery::PasteValues() {
    // The same moments as a drop: never while a request is under way.
    if (!TakesDrops())
        return;
    const auto gone = [this] { return closeRule_.StopAfterWait(); };
    const QString text = QGuiApplication::clipboard()->text();
    if (text.trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("剪贴板中没有文本。请先在 Excel、WPS 或记事本中复制要查询的"
                                   "数据，再在左侧的列表中粘贴。"));
        return;
    }
    const ImportTable table = ReadPastedTable(text);
    const std::optional<int> column = ChooseImportColumn(table, this);
    if (gone() || !column)
        return; // Esc: nothing imported
    const ImportReading reading = ColumnValues(table, *column);
    if (!reading.ok()) {
        ShowMessage(reading.message);
        return;
    }
    const PastedList pasted = WritePastedList(reading.lines, QDateTime::currentDateTime());
    if (pasted.path.isEmpty()) {
        ShowMessage(pasted.message);
        return;
    }
    ImportFrom(pasted.path, reading.heading);
}

void frmquery::ImportFrom(const QString& importPath, const QString& pastedHeading) {
    const auto gone = [this] { return closeRule_.StopAfterWait(); };
    Text3->setText(importPath);
    if (Text3->text().isEmpty()) {
        ShowMessage(QStringLiteral("请导入文件"));
        return;
    }

    // Read before touching the list: a refused file leaves the earlier import as it was.
    const ImportTable table = ReadImportTable(Text3->text());
    const std::optional<int> column = ChooseImportColumn(table, this);
    if (gone())
        return;
    if (!column) {
        Text3->clear(); // Esc: nothing imported, the earlier import stays
        return;
    }
    ImportReading reading = ColumnValues(table, *column);
    if (!reading.ok()) {
        ShowMessage(reading.message);
        if (!gone())
            Text3->clear();
        return;
    }
    List1->setUpdatesEnabled(false);
    List1->clear();
    List1->addItems(reading.lines);
    List1->setUpdatesEnabled(true);
    reading.lines.clear();
    Label1->setText(QStringLiteral("共导入待查询数据： ") + QString::number(List1->count()));
    Text4->clear();

    const QString resultName = ProposeResultName(Text3->text());
    const QString resultPath =
        FileDialog(true, QStringLiteral("保存文件到"), QStringLiteral("*.txt"), resultName);
    if (gone())
        return;
    Text4->setText(resultPath);
    if (Text4->text().isEmpty()) {
        ShowMessage(QStringLiteral("保存查询的结果文件必须填写，不可以为空，请重新导入"));
        if (!gone())
            Text3->clear();
        return;
    }

    const QString firstValue = List1->count() > 0 ? List1->item(0)->text() : QString();
    const std::optional<LookupKind> kind = DetectKind(firstValue);
    if (kind)
        OptionFor(*kind)->setChecked(true);
    ShowMessage(
        DetectionMessage(kind, reading.heading.isEmpty() ? pastedHeading : reading.heading));
}

QMenu* frmquery::ResultsMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("Text1Menu"));
    QAction* copy = menu->addAction(QStringLiteral("复制(&C)"), Text1, &QPlainTextEdit::copy);
    copy->setObjectName(QStringLiteral("mnuCopy"));
    copy->setEnabled(Text1->textCursor().hasSelection());
    QAction* all = menu->addAction(QStringLiteral("全选(&A)"), Text1, &QPlainTextEdit::selectAll);
    all->setObjectName(QStringLiteral("mnuSelectAll"));
    all->setEnabled(!Text1->document()->isEmpty());
    menu->addSeparator();
    QAction* exportEntry = menu->addAction(QStringLiteral("将结果文件导出为 Excel 表格(&E)…"), this,
                                           &frmquery::ExportResults);
    exportEntry->setObjectName(QStringLiteral("mnuExport"));
    // A request blocks the window's input; during a pause the file is closed and whole.
    exportEntry->setEnabled(!Text4->text().isEmpty() && !IsRequestInProgress());
    return menu;
}

void frmquery::ExportResults() {
    const QString resultPath = Text4->text();
    if (resultPath.isEmpty() || IsRequestInProgress())
        return;
    const QFileInfo result(resultPath);
    // Never the result file itself as the proposal (one that ends in .xlsx already).
    const bool resultIsXlsx = result.suffix().compare(u"xlsx", Qt::CaseInsensitive) == 0;
    const QString proposed =
        result.completeBaseName() + (resultIsXlsx ? QStringLiteral("_表格.xlsx") : ".xlsx");
    const QString workbookPath =
        FileDialog(true, QStringLiteral("将结果文件导出为 Excel 表格"),
                   QStringLiteral("Excel 工作簿 (*.xlsx)|*.xlsx"), proposed, QStringLiteral("xlsx"),
                   QDir::toNativeSeparators(result.absolutePath()));
    if (closeRule_.StopAfterWait() || workbookPath.isEmpty())
        return;
    std::optional<LookupKind> kind;
    if (oneRunFile_ && oneRunFile_->path == resultPath &&
        QFileInfo(resultPath).size() == oneRunFile_->size)
        kind = oneRunFile_->kind;
    QString error;
    if (!ExportResultWorkbook(resultPath, workbookPath, &error, nullptr, kind)) {
        ShowMessage(error);
        return;
    }
    ShowMessage(ExportedMessage(workbookPath));
}

bool frmquery::TakesDrops() const {
    return Command3->isEnabled() && !IsRequestInProgress() && !IsClosed();
}

void frmquery::dragEnterEvent(QDragEnterEvent* event) {
    // Every drop is taken while the import could run, so a refused one can say why.
    if (TakesDrops())
        event->acceptProposedAction();
}

void frmquery::dragMoveEvent(QDragMoveEvent* event) {
    if (TakesDrops())
        event->acceptProposedAction();
    else
        event->ignore();
}

void frmquery::dropEvent(QDropEvent* event) {
    if (!TakesDrops())
        return;
    event->acceptProposedAction();
    // After the drop has returned: the desktop's drag source waits until then.
    const DroppedFile dropped = ReadDrop(event->mimeData());
    QTimer::singleShot(0, this, [this, dropped] {
        if (!dropped.path.isEmpty()) {
            RememberChosenFile(dropped.path); // the result chooser opens beside it
            ImportFile(dropped.path);
        } else
            ShowMessage(dropped.refusal);
    });
}

void frmquery::Text5_Change() {
    // Empty, non-numeric or out-of-range text (e.g. while the user retypes it) passes silently.
    const std::optional<std::int16_t> delay = ReadDelayValue(Text5->text());
    if (!delay || *delay >= kShortestDelayMs)
        return;
    ShowMessage(QStringLiteral("填写值不能小于%1").arg(kShortestDelayMs));
    Text5->setText(QStringLiteral("100"));
}

} // namespace varnel
