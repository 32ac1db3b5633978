#include "result_workbook.h"
#include "result_workbook_testing.h"

#include "ansi_codepage.h"
#include "plain_text.h"
#include "result_line.h"
#include "text_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <clocale>
#include <string>

namespace varnel {

namespace {

// A result file far beyond a million lines is not one a workbook can hold anyway.
constexpr qint64 kMaxResultFileBytes = 512LL << 20;
// Excel's limits: characters in a cell, a column's width in characters.
constexpr qsizetype kMaxCellCharacters = 32767;
constexpr double kMaxColumnWidth = 255;

// A column's width is counted in characters, a wide (CJK) one two.
double DisplayWidth(const QString& text) {
    return TextColumns(text);
}

QString ReadReason(const QFile& file) {
    const QFileInfo info(file.fileName());
    if (!info.exists())
        return QStringLiteral("文件不存在");
    if (info.isDir())
        return FileFailureReason(FileFailure::IsAFolder);
    return QStringLiteral("无法读取文件：") + file.errorString();
}

QString ReadFailure(const QString& path, const QString& reason) {
    return QStringLiteral("无法读取查询结果文件“") + path + QStringLiteral("”（") + reason +
           QStringLiteral("），没有导出 Excel 表格。");
}

QString WriteFailure(const QString& path, const QString& reason) {
    return QStringLiteral("无法写入 Excel 表格“") + path + QStringLiteral("”（") + reason +
           QStringLiteral("）。");
}

// libxlsxwriter writes the column widths with printf, so under a comma-decimal locale (de_DE)
// 21.7 would become "21,7", which no spreadsheet reads: it writes in the C numeric locale.
class CNumericLocale {
public:
    CNumericLocale() {
        const char* now = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = now ? now : "C";
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CNumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    std::string saved_;
};

// The summary sheet's own words; a kind's words come from the kinds table.
const QString kSummarySheet = QStringLiteral("汇总");
const QStringList kTotalsHeadings{QStringLiteral("查询类型"), QStringLiteral("行数"),
                                  QStringLiteral("成功"), QStringLiteral("失败")};
const QString kCountHeading = QStringLiteral("数量");
const QString kUnknownEntry = QStringLiteral("未知"); // a success whose counted member is empty
const QString kChartTitleEnd = QStringLiteral("（前十）");
const QString kOtherSheet = QStringLiteral("其他");
const QString kOtherHeading = QStringLiteral("内容");
constexpr qsizetype kChartedEntries = 10;
// The charts stand in a column of their own right of the tables, one below the other (a chart
// is 15 rows high), so a short table never lets two of them overlap.
constexpr lxw_col_t kChartColumn = 5;
constexpr lxw_row_t kRowsPerChart = 17;

struct SheetTotals {
    QString name;
    qsizetype lines = 0;
    std::optional<qsizetype> successes; // none for the lines that fit no kind
};

struct SummaryTable {
    QString heading;
    QList<std::pair<QString, qsizetype>> entries; // the largest first
    bool charted = false;
};

struct Summary {
    QList<SheetTotals> totals;
    QList<SummaryTable> tables;
};

Summary Summarize(const QList<ResultSheet>& sheets) {
    Summary summary;
    for (const ResultSheet& sheet : sheets) {
        if (!sheet.kind) {
            summary.totals << SheetTotals{sheet.name, sheet.rows.size(), std::nullopt};
            continue;
        }
        summary.totals << SheetTotals{sheet.name, sheet.rows.size(), sheet.successes.count(true)};
        for (const SummaryCount& count : InfoFor(*sheet.kind).summaryCounts) {
            const bool byRegion = count.member.isEmpty();
            const qsizetype column = byRegion ? 0 : MemberColumn(*sheet.kind, count.member);
            Q_ASSERT(column >= 0);
            SummaryTable table{count.heading, {}, count.charted};
            QHash<QString, qsizetype> at;
            for (qsizetype row = 0; row < sheet.rows.size(); ++row) {
                if (!sheet.successes.value(row))
                    continue;
                QString entry = sheet.rows[row].value(column);
                if (byRegion)
                    entry = RegionCodeProvince(entry);
                if (entry.isEmpty())
                    entry = kUnknownEntry;
                const auto found = at.constFind(entry);
                if (found == at.constEnd()) {
                    at.insert(entry, table.entries.size());
                    table.entries.append({entry, 1});
                } else {
                    ++table.entries[*found].second;
                }
            }
            // Equal counts keep the order in which the file first names them.
            std::stable_sort(table.entries.begin(), table.entries.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            summary.tables << table;
        }
    }
    return summary;
}

class WorkbookWriter {
public:
    explicit WorkbookWriter(lxw_workbook* workbook) : workbook_(workbook) {
        heading_ = workbook_add_format(workbook);
        format_set_bold(heading_);
        format_set_num_format(heading_, "@");
        text_ = workbook_add_format(workbook);
        format_set_num_format(text_, "@");
    }

    lxw_error failed() const { return failed_; }

    void WriteSummary(const Summary& summary) {
        lxw_worksheet* sheet = AddSheet(kSummarySheet);
        if (!sheet)
            return;
        double width = 0;
        for (const SheetTotals& totals : summary.totals)
            width = std::max(width, DisplayWidth(totals.name));
        for (const SummaryTable& table : summary.tables) {
            width = std::max(width, DisplayWidth(table.heading));
            for (const auto& entry : table.entries)
                width = std::max(width, DisplayWidth(entry.first));
        }
        width = std::max(width, DisplayWidth(kTotalsHeadings[0]));
        Note(worksheet_set_column(sheet, 0, 0, std::min(width + 2, kMaxColumnWidth), nullptr));
        Note(worksheet_set_column(sheet, 1, lxw_col_t(kTotalsHeadings.size() - 1), 8, nullptr));

        lxw_row_t row = 0;
        for (qsizetype column = 0; column < kTotalsHeadings.size(); ++column)
            Text(sheet, row, lxw_col_t(column), kTotalsHeadings[column], heading_);
        for (const SheetTotals& totals : summary.totals) {
            ++row;
            Text(sheet, row, 0, totals.name, text_);
            Note(worksheet_write_number(sheet, row, 1, double(totals.lines), nullptr));
            if (totals.successes) {
                Note(worksheet_write_number(sheet, row, 2, double(*totals.successes), nullptr));
                Note(worksheet_write_number(sheet, row, 3, double(totals.lines - *totals.successes),
                                            nullptr));
            }
        }
        lxw_row_t charts = 0;
        for (const SummaryTable& table : summary.tables) {
            row += 2;
            Text(sheet, row, 0, table.heading, heading_);
            Text(sheet, row, 1, kCountHeading, heading_);
            const lxw_row_t first = row + 1;
            for (const auto& [entry, count] : table.entries) {
                ++row;
                Text(sheet, row, 0, entry, text_);
                Note(worksheet_write_number(sheet, row, 1, double(count), nullptr));
            }
            if (table.charted && !table.entries.isEmpty()) {
                const lxw_row_t last =
                    first + lxw_row_t(std::min(table.entries.size(), kChartedEntries)) - 1;
                Chart(sheet, table.heading + kChartTitleEnd, first, last, charts * kRowsPerChart);
                ++charts;
            }
        }
        Finish(sheet, row, lxw_col_t(kTotalsHeadings.size() - 1), false);
    }

    void WriteSheet(const ResultSheet& sheet) {
        lxw_worksheet* worksheet = AddSheet(sheet.name);
        if (!worksheet)
            return;
        for (qsizetype column = 0; column < sheet.headings.size(); ++column) {
            double width = DisplayWidth(sheet.headings[column]);
            for (const QStringList& row : sheet.rows)
                width = std::max(width, DisplayWidth(row.value(column)));
            Note(worksheet_set_column(worksheet, lxw_col_t(column), lxw_col_t(column),
                                      std::min(width + 2, kMaxColumnWidth), text_));
        }
        worksheet_freeze_panes(worksheet, 1, 0);
        for (qsizetype column = 0; column < sheet.headings.size(); ++column)
            Text(worksheet, 0, lxw_col_t(column), sheet.headings[column], heading_);
        lxw_row_t row = 0;
        for (const QStringList& cells : sheet.rows) {
            ++row;
            for (qsizetype column = 0; column < cells.size(); ++column) {
                if (!cells[column].isEmpty())
                    Text(worksheet, row, lxw_col_t(column), cells[column], text_);
            }
        }
        Finish(worksheet, row, lxw_col_t(sheet.headings.size() - 1), true);
    }

private:
    void Note(lxw_error error) {
        if (failed_ == LXW_NO_ERROR)
            failed_ = error;
    }

    lxw_worksheet* AddSheet(const QString& name) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_, name.toUtf8().constData());
        if (!sheet)
            Note(LXW_ERROR_MEMORY_MALLOC_FAILED);
        return sheet;
    }

    void Text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const QString& text,
              lxw_format* format) {
        Note(worksheet_write_string(sheet, row, column, WorkbookCellText(text).toUtf8().constData(),
                                    format));
    }

    // A bar chart of a table's largest entries, the largest on top.
    void Chart(lxw_worksheet* sheet, const QString& title, lxw_row_t first, lxw_row_t last,
               lxw_row_t at) {
        lxw_chart* chart = workbook_add_chart(workbook_, LXW_CHART_BAR);
        if (!chart) {
            Note(LXW_ERROR_MEMORY_MALLOC_FAILED);
            return;
        }
        const QByteArray sheetName = kSummarySheet.toUtf8();
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        if (!series) {
            Note(LXW_ERROR_MEMORY_MALLOC_FAILED);
            return;
        }
        chart_series_set_categories(series, sheetName.constData(), first, 0, last, 0);
        chart_series_set_values(series, sheetName.constData(), first, 1, last, 1);
        chart_series_set_name(series, kCountHeading.toUtf8().constData());
        chart_title_set_name(chart, title.toUtf8().constData());
        chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
        // A bar chart's categories go up from the bottom: reversed, the table's order reads down.
        // The value axis then stays at the bottom.
        chart_axis_set_reverse(chart->y_axis);
        chart_axis_set_crossing_max(chart->y_axis);
        Note(worksheet_insert_chart(sheet, at, kChartColumn, chart));
    }

    // Printing: landscape, one page wide (as many long as it takes), the heading row on every
    // page; and no "number stored as text" mark on the cells of digits, which are text on purpose.
    void Finish(lxw_worksheet* sheet, lxw_row_t lastRow, lxw_col_t lastColumn, bool headingRow) {
        worksheet_set_landscape(sheet);
        worksheet_fit_to_pages(sheet, 1, 0);
        if (headingRow)
            Note(worksheet_repeat_rows(sheet, 0, 0));
        char range[LXW_MAX_CELL_RANGE_LENGTH];
        lxw_rowcol_to_range(range, 0, 0, lastRow, lastColumn);
        Note(worksheet_ignore_errors(sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, range));
    }

    lxw_workbook* workbook_;
    lxw_format* heading_ = nullptr;
    lxw_format* text_ = nullptr;
    lxw_error failed_ = LXW_NO_ERROR;
};

// Writes the sheets, the summary first, into a workbook at `path`; the library's reason on
// failure.
bool WriteSheets(const QList<ResultSheet>& sheets, const QByteArray& path,
                 const QByteArray& scratchFolder, QString* reason) {
    const CNumericLocale numbers;
    // Rows go out to scratch files as they are written, so memory stays flat for any size.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(scratchFolder.constData());
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook) {
        *reason = QStringLiteral("无法创建工作簿");
        return false;
    }
    WorkbookWriter writer(workbook);
    writer.WriteSummary(Summarize(sheets));
    for (const ResultSheet& sheet : sheets) {
        if (writer.failed() != LXW_NO_ERROR)
            break;
        writer.WriteSheet(sheet);
    }
    const lxw_error closed = workbook_close(workbook);
    const lxw_error failed = writer.failed() != LXW_NO_ERROR ? writer.failed() : closed;
    if (failed != LXW_NO_ERROR) {
        *reason = QString::fromUtf8(lxw_strerror(failed));
        return false;
    }
    return true;
}

} // namespace

QString WorkbookCellText(const QString& text) {
    if (text.size() <= kMaxCellCharacters)
        return text;
    QString cut = text.left(kMaxCellCharacters);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

QList<ResultSheet> ResultSheets(const QStringList& lines, std::optional<LookupKind> kind) {
    // Rows are kept as their cells only, so a full batch costs one copy of its texts.
    struct Rows {
        QList<QStringList> cells;
        QList<bool> successes;
        bool lastIsStop = false;
    };
    QHash<LookupKind, Rows> byKind;
    QList<QStringList> others;
    std::optional<LookupKind> kindBefore;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        const std::optional<LineColumns> columns =
            kind ? SplitResultLine(*kind, line) : SplitResultLine(line, kindBefore);
        if (!columns) {
            others << QStringList{line};
            continue;
        }
        kindBefore = columns->kind;
        Rows& rows = byKind[columns->kind];
        // A continued batch asked again for the value its stop line left undone.
        if (rows.lastIsStop && rows.cells.constLast().constFirst() == columns->value) {
            rows.cells.removeLast();
            rows.successes.removeLast();
        }
        rows.cells << ColumnTexts(*columns);
        rows.successes << (columns->outcome == LineOutcome::Success);
        rows.lastIsStop = columns->outcome == LineOutcome::Stop;
    }
    QList<ResultSheet> sheets;
    for (const LookupKind sheetKind : AllLookupKinds()) {
        auto rows = byKind.find(sheetKind);
        if (rows == byKind.end())
            continue;
        sheets << ResultSheet{InfoFor(sheetKind).sheetName, ColumnHeadings(sheetKind),
                              std::move(rows->cells), sheetKind, std::move(rows->successes)};
    }
    if (!others.isEmpty())
        sheets << ResultSheet{kOtherSheet, {kOtherHeading}, others, std::nullopt, {}};
    return sheets;
}

namespace {
bool IsResultFileItself(const QString& resultPath, const QString& workbookPath) {
    // Both spellings of one file (case on Windows, links, "." and ".."), and a file not made yet.
    if (resultPath.isEmpty() || workbookPath.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cases = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cases = Qt::CaseSensitive;
#endif
    const QFileInfo result(resultPath);
    const QFileInfo workbook(workbookPath);
    if (QDir::cleanPath(result.absoluteFilePath())
            .compare(QDir::cleanPath(workbook.absoluteFilePath()), cases) == 0)
        return true;
    // Empty for a file that does not exist yet.
    const QString canonical = result.canonicalFilePath();
    return !canonical.isEmpty() && canonical.compare(workbook.canonicalFilePath(), cases) == 0;
}

QString ResultFileItselfMessage(const QString& workbookPath) {
    return QStringLiteral("Excel 表格“") + workbookPath +
           QStringLiteral("”就是查询结果文件本身，不能写在它上面，没有导出 Excel 表格。"
                          "请为 Excel 表格另选一个文件名。");
}
} // namespace

bool CanExportTo(const QString& resultPath, const QString& workbookPath, QString* error,
                 bool* sameFile) {
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (sameFile)
        *sameFile = IsResultFileItself(resultPath, workbookPath);
    if (IsResultFileItself(resultPath, workbookPath))
        return fail(ResultFileItselfMessage(workbookPath));
    if (workbookPath.isEmpty())
        return fail(WriteFailure(workbookPath, FileFailureReason(FileFailure::NoFileGiven)));
    const QFileInfo target(workbookPath);
    if (target.isDir())
        return fail(WriteFailure(workbookPath, FileFailureReason(FileFailure::IsAFolder)));
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        return fail(WriteFailure(workbookPath, FileFailureReason(FileFailure::NoFolder)));
    // The workbook is put in place as a new file beside the old one, or over it when the folder
    // takes no new file: either is enough.
    QTemporaryFile probe(folder.filePath(QStringLiteral("varnel-XXXXXX.tmp")));
    if (probe.open())
        return true;
    QFile existing(workbookPath);
    if (target.isFile() && existing.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
    return fail(WriteFailure(workbookPath,
                             QStringLiteral("无法在该文件夹中写入文件：") + probe.errorString()));
}

namespace {
// An export's scratch folder in the temporary folder, and the lock it holds while it lasts.
const QString kScratchPrefix = QStringLiteral("varnel-export-");
const QString kScratchLock = QStringLiteral("export.lock");
// A folder without its lock that is younger than this may be one being made right now.
constexpr qint64 kScratchBeingMadeSeconds = 60;

// Removes the scratch folders that killed exports left behind: a folder's lock is free once the
// process that held it has gone.
void RemoveStaleScratchFolders() {
    const QDir temp(QDir::tempPath());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QFileInfo& folder :
         temp.entryInfoList({kScratchPrefix + u'*'},
                            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const QString lockPath = QDir(folder.filePath()).filePath(kScratchLock);
        if (!QFileInfo::exists(lockPath) &&
            folder.lastModified().toUTC().secsTo(now) < kScratchBeingMadeSeconds)
            continue;
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0); // a long export's lock stays live as long as its process
        if (!lock.tryLock(0))
            continue;
        lock.unlock();
        QDir(folder.filePath()).removeRecursively();
    }
}
} // namespace

QString ExportInterruptedMessage() {
    return QStringLiteral("已中断，没有导出 Excel 表格，原有的文件保持不变。");
}

QString ExportedMessage(const QString& workbookPath) {
    return QStringLiteral("已导出 Excel 表格：") + workbookPath;
}

bool ExportResultWorkbook(const QString& resultPath, const QString& workbookPath, QString* error,
                          const std::function<bool()>& stopped, std::optional<LookupKind> kind) {
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (IsResultFileItself(resultPath, workbookPath))
        return fail(ResultFileItselfMessage(workbookPath));
    QFile file(resultPath);
    if (resultPath.isEmpty())
        return fail(QStringLiteral("没有指定查询结果文件，没有导出 Excel 表格。"));
    if (!QFileInfo(resultPath).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(ReadFailure(resultPath, ReadReason(file)));
    if (file.size() > kMaxResultFileBytes)
        return fail(ReadFailure(resultPath, QStringLiteral("文件过大")));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(ReadFailure(resultPath, ReadReason(file)));
    file.close();
    QString text = DecodeAnsi(bytes);
    bytes = QByteArray();
    QStringList lines = SplitLines(text);
    text = QString();
    const QList<ResultSheet> sheets = ResultSheets(lines, kind);
    lines = QStringList();
    if (sheets.isEmpty())
        return fail(QStringLiteral("查询结果文件“") + resultPath +
                    QStringLiteral("”中没有查询结果，没有导出 Excel 表格。"));
    for (const ResultSheet& sheet : sheets) {
        if (sheet.rows.size() >= kMaxSheetRows)
            return fail(ReadFailure(
                resultPath, QStringLiteral("“") + sheet.name +
                                QStringLiteral("”的结果行超过 Excel 工作表的上限 ") +
                                QString::number(kMaxSheetRows - 1) + QStringLiteral(" 行")));
    }

    // The workbook is made in a scratch folder and put in place whole, so a failed export
    // leaves any earlier workbook of that name as it was.
    if (workbookPath.isEmpty())
        return fail(WriteFailure(workbookPath, FileFailureReason(FileFailure::NoFileGiven)));
    if (stopped && stopped())
        return fail(ExportInterruptedMessage());
    RemoveStaleScratchFolders();
    QTemporaryDir scratch(
        QDir(QDir::tempPath()).filePath(kScratchPrefix + QStringLiteral("XXXXXX")));
    if (!scratch.isValid())
        return fail(WriteFailure(workbookPath,
                                 QStringLiteral("无法创建临时文件夹：") + scratch.errorString()));
    // Held until the folder goes (declared after it): tells a later export this one is alive.
    QLockFile scratchLock(scratch.filePath(kScratchLock));
    scratchLock.setStaleLockTime(0);
    scratchLock.tryLock(0);
    // The library opens the workbook by a UTF-8 name, its scratch files by the system's
    // narrow one (on Windows the ANSI code page).
    const QString made = scratch.filePath(QStringLiteral("workbook.xlsx"));
    QString reason;
    if (!WriteSheets(sheets, QDir::toNativeSeparators(made).toUtf8(),
                     QDir::toNativeSeparators(scratch.path()).toLocal8Bit(), &reason))
        return fail(WriteFailure(workbookPath, reason));
    QFile madeFile(made);
    if (!madeFile.open(QIODevice::ReadOnly))
        return fail(WriteFailure(workbookPath, madeFile.errorString()));
    const QByteArray workbook = madeFile.readAll();
    madeFile.close();
    if (stopped && stopped())
        return fail(ExportInterruptedMessage());
    if (!WriteWholeFile(workbookPath, workbook, true, &reason))
        return fail(WriteFailure(workbookPath, reason));
    return true;
}

} // namespace varnel
