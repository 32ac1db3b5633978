#pragma once

#include "close_during_wait.h"
#include "lookup_kind.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <optional>

namespace varnel {

// The main window: account panel, delay field, query settings and results.
// Every control is named as in the design and carries that name as its objectName.
class frmquery : public QWidget {
    Q_OBJECT
public:
    explicit frmquery(QWidget* parent = nullptr);
    ~frmquery() override;

    // Frames
    QGroupBox* Frame1 = nullptr; // 查询设置
    QGroupBox* Frame2 = nullptr; // 查询结果
    QGroupBox* Frame3 = nullptr; // 帐户信息
    QGroupBox* Frame4 = nullptr; // 网络延时设置
    // Frame3: account panel
    QLabel* Label3 = nullptr;
    QLabel* Label9 = nullptr; // user name
    QLabel* Label8 = nullptr;
    QLabel* Label10 = nullptr;       // point balance
    QPushButton* Command1 = nullptr; // 刷 新
    QPushButton* Command2 = nullptr; // 购买点数
    // Frame4: delay
    QLabel* Label6 = nullptr;
    QLineEdit* Text5 = nullptr; // delay in milliseconds
    QLabel* Label7 = nullptr;
    // Frame1: query settings
    QLabel* Label4 = nullptr;
    QLineEdit* Text3 = nullptr; // import path
    QLabel* Label5 = nullptr;
    QLineEdit* Text4 = nullptr;      // result path
    QPushButton* Command3 = nullptr; // 导入文件
    QLabel* Label1 = nullptr;        // count of imported values
    QLabel* Label2 = nullptr;        // progress of the run
    QFrame* Line1 = nullptr;
    QRadioButton* Option1 = nullptr; // card
    QRadioButton* Option2 = nullptr; // mob
    QRadioButton* Option3 = nullptr; // ip
    QRadioButton* Option4 = nullptr; // uid
    QPushButton* Command5 = nullptr; // 开始查询
    // Frame2: results
    QListWidget* List1 = nullptr;
    QPlainTextEdit* Text1 = nullptr;

    // The four batch runs; each runs the whole value list of List1.
    void card();
    void mob();
    void uid();
    void ip();

    // Event handlers, public so that the program and tests can drive them like a click.
    void Command1_Click(); // refresh the point balance
    void Command2_Click(); // open the page for buying points
    void Command3_Click(); // import
    void Command5_Click(); // start the batch
    void Text5_Change();   // delay check

    // The import from this path on, as after the open chooser of Command3 (a dropped file).
    void ImportFile(const QString& importPath);
    // The clipboard's text as an import (Ctrl+V in List1, its menu's 粘贴): the column dialog for
    // tab-separated columns, the values written as an import file of their own and imported.
    void PasteValues();
    // List1's context menu: "粘贴(&P)" (objectName mnuPaste), enabled when an import could run.
    // The caller owns it.
    QMenu* ValuesMenu();
    // Text1's context menu as it stands now: "复制(&C)", "全选(&A)" and the export (objectNames
    // mnuCopy, mnuSelectAll, mnuExport), each enabled when it can act. The caller owns it.
    QMenu* ResultsMenu();
    // The export entry: asks for a workbook name and writes the result file of Text4 into it.
    void ExportResults();

    // True once the window has been closed; a run under way ends at its next step.
    bool IsClosed() const { return closeRule_.IsClosed(); }

    // The option button of a kind.
    QRadioButton* OptionFor(LookupKind kind) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    // One file dropped anywhere on the window is imported; anything else is refused, saying why.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildLayout();
    void Run(LookupKind kind);
    bool TakesDrops() const;
    // The import of ImportFile; a pasted list's heading (left out before the file was written)
    // is said with the kind.
    void ImportFrom(const QString& importPath, const QString& pastedHeading);
    // Adds one result line at the end of Text1, leaving the rest of its text as it is.
    void AppendResultLine(const QString& line);

    friend class WindowRunHost;
    CloseDuringWait closeRule_{this};
    // The result file the last run began empty and ended in, and its size then: while it has
    // that size it holds that run's lines alone, and the export need not guess their kind.
    struct OneRunFile {
        QString path;
        LookupKind kind = LookupKind::card;
        qint64 size = 0;
    };
    std::optional<OneRunFile> oneRunFile_;
};

} // namespace varnel
