#pragma once

#include "import_source.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace varnel {

// The column choice of an import with more than one non-empty column: each column by letter,
// its first row's text and its first value. Enter takes the selected one (at first the first
// column holding lookup values of a kind), Esc imports nothing.
class frmcolumn : public QDialog {
    Q_OBJECT
public:
    explicit frmcolumn(const ImportTable& table, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QTreeWidget* lstColumns = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The table's column (index into its columns) now selected; none when nothing is.
    std::optional<int> SelectedColumn() const;
};

// The column of the table to import: with more than one, the one chosen in the dialog shown
// over `owner` (none when the user cancelled); otherwise 0 without a dialog.
std::optional<int> ChooseImportColumn(const ImportTable& table, QWidget* owner);

// Test seam. While installed no dialog is shown: each showing is recorded and answered by the
// next queued answer (a column, or none for Esc); an empty queue answers the dialog's Enter.
namespace column_dialog_seam {
void Install();
void Uninstall();
void Enqueue(std::optional<int> column);
// Each showing's letters, in the dialog's order.
const QList<QStringList>& Requests();
} // namespace column_dialog_seam

} // namespace varnel
