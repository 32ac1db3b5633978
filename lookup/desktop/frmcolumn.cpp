/*
 * Builds the dialog that asks which column of an import table to take, and wraps it in one call
 * that opens it only when there is a choice. The constructor fills the list from the table and
 * stores each column's index in its row; the selection is read back from there once the dialog is
 * accepted. A file-wide test state can answer in the dialog's place, and it is consulted only
 * after the tables that need no choice have returned.
 */
#include "frmcolumn.h"
#include "fit_to_screen.h"
#include "keyboard.h"

#include "seam.h"
#include "twips.h"

#include <QHeaderView>

#include <deque>

namespace varnel {

namespace {

struct SeamState {
    bool installed = false;
    // Two levels of "none": a queued nullopt is a cancelled dialog, while an empty queue means the
    // default column.
    std::deque<std::optional<int>> answers;
    QList<QStringList> requests;
};
Seam<SeamState> g_seam("column_dialog");

// A cell's text on one line, cut short where the list could not show it anyway.
QString Shown(QString text) {
    // Each break or tab becomes one space, so the length tested below is unchanged.
    text.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    constexpr qsizetype kLongest = 40;
    // Text of 40 units stays whole; 41 become the first 40 plus the ellipsis.
    if (text.size() > kLongest)
        text = text.left(kLongest) + QStringLiteral("…");
    return text;
}

} // namespace

frmcolumn::frmcolumn(const ImportTable& table, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmcolumn"));
    setWindowTitle(QStringLiteral("选择要导入的列"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Twips(6600), Twips(4200));
    // The dialog is a window of its own, and Qt does not by default pass a parent's font on to
    // those.
    if (parent)
        setFont(parent->font());

    const QString where = table.sheetName.isEmpty()
                              ? QStringLiteral("文件")
                              : QStringLiteral("工作表“") + table.sheetName + QStringLiteral("”");
    Label1 = new QLabel(where + QStringLiteral("中有多列数据，请选择要查询的一列："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    lstColumns = new QTreeWidget(this);
    lstColumns->setObjectName(QStringLiteral("lstColumns"));
    lstColumns->setHeaderLabels(
        {QStringLiteral("列"), QStringLiteral("第 1 行"), QStringLiteral("第一个数据")});
    lstColumns->setRootIsDecorated(false);
    lstColumns->setSelectionMode(QAbstractItemView::SingleSelection);
    lstColumns->setColumnWidth(0, Twips(600));
    lstColumns->setColumnWidth(1, Twips(2700));
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const ImportColumn& column = table.columns.at(i);
        auto* item =
            new QTreeWidgetItem(lstColumns, {column.Letter(), Shown(column.FirstRowText()),
                                             Shown(FirstValue(table, static_cast<int>(i)))});
        // SelectedColumn returns this index, so the visible texts can change freely without
        // affecting the result.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
    }
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel->setAutoDefault(false);

    // In twips, with a 120 margin in the 6600 width: the list ends at 120 + 6360 = 6480, and so
    // does the cancel button at 5265 + 1215.
    Label1->setGeometry(TwipsRect(120, 120, 6360, 480));
    lstColumns->setGeometry(TwipsRect(120, 660, 6360, 2760));
    cmdOK->setGeometry(TwipsRect(3840, 3600, 1215, 400));
    cmdCancel->setGeometry(TwipsRect(5265, 3600, 1215, 400));

    // Accepting with no selection would give the caller nullopt, which it reads as a cancel.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (SelectedColumn())
            accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstColumns, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    // Connected before the preselection below, so that selection already sets the button's state.
    connect(lstColumns, &QTreeWidget::itemSelectionChanged, this,
            [this] { cmdOK->setEnabled(SelectedColumn().has_value()); });

    // Rows are added in column order, so a column's index is also its row; topLevelItem gives null
    // for an index outside the list.
    if (QTreeWidgetItem* preselected = lstColumns->topLevelItem(DefaultColumn(table))) {
        lstColumns->setCurrentItem(preselected);
        preselected->setSelected(true);
    }
    lstColumns->setFocus();
    setTabOrder(lstColumns, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    // A screen reader names the list by the question above it; Enter on a focused button
    // presses that button (elsewhere "确定"); on a small or scaled screen the dialog scrolls.
    lstColumns->setAccessibleName(Label1->text()); // a list view reads no buddy
    EnterPressesFocusedButton(this);
    FitToScreen(this);
}

std::optional<int> frmcolumn::SelectedColumn() const {
    const QList<QTreeWidgetItem*> selected = lstColumns->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first()->data(0, Qt::UserRole).toInt();
}

std::optional<int> ChooseImportColumn(const ImportTable& table, QWidget* owner) {
    // Nothing to choose: the one column (a refused table's refusal comes with its values).
    if (!table.ok() || table.columns.size() <= 1)
        return 0;
    if (g_seam.View().installed) {
        QStringList letters;
        for (const ImportColumn& column : table.columns)
            letters << column.Letter();
        // The showing is recorded before it is answered, so one that falls back to the default is
        // listed too. The answer is copied out because pop_front destroys the queued element.
        return g_seam.Edit([&](SeamState& seam) -> std::optional<int> {
            seam.requests.append(letters);
            if (seam.answers.empty())
                return DefaultColumn(table);
            const std::optional<int> answer = seam.answers.front();
            seam.answers.pop_front();
            return answer;
        });
    }
    frmcolumn dialog(table, owner);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Cancel, Esc and the close box all end here.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.SelectedColumn();
}

namespace column_dialog_seam {
void Install() {
    g_seam.Set(SeamState{.installed = true});
}
void Uninstall() {
    g_seam.Reset();
}
// With 2 and then nullopt queued, the first showing returns 2, the second counts as cancelled and
// a third gets DefaultColumn.
void Enqueue(std::optional<int> column) {
    g_seam.Edit([&](SeamState& seam) { seam.answers.push_back(column); });
}
const QList<QStringList>& Requests() {
    return g_seam.View().requests;
}
} // namespace column_dialog_seam

} // namespace varnel
