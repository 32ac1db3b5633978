// varnel-batch's tables (options, kinds, exit codes, the delay's limits) against the prose that
// restates them by hand: the README and both manual pages. Each list is found by a marker that
// stays when the text around it moves: an HTML comment in the README, a section in a page.
#include "batch_cli.h"
#include "batch_run.h"
#include "lookup_kind.h"
#include "options.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace varnel;

namespace {

QString SourceFile(const char* path) {
    QFile file(QStringLiteral(VARNEL_SOURCE_DIR "/") + QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return QString::fromUtf8(file.readAll());
}

// The option names in the text ("-h", "--kind"), in order, each once.
QStringList OptionsIn(const QString& text) {
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(-h|--[a-z]+(?:-[a-z]+)*)"));
    QStringList names;
    for (const QRegularExpressionMatch& match : option.globalMatch(text)) {
        if (!names.contains(match.captured(1)))
            names << match.captured(1);
    }
    return names;
}

QStringList TableNames(bool withHelpAndVersion) {
    QStringList names;
    for (const batch::OptionSpec& spec : batch::OptionTable()) {
        for (const QString& name : spec.names) {
            const bool helpOrVersion = name == u"-h" || name == u"--help" || name == u"--version";
            if (withHelpAndVersion || !helpOrVersion)
                names << name;
        }
    }
    return names;
}

QStringList TableCodes() {
    QStringList codes;
    for (const batch::ExitCodeMeaning& row : batch::kExitCodes)
        codes << QString::number(row.code);
    return codes;
}

// "--kind card|mob|uid|ip|auto" with its blanks and markup left out, as in the texts below.
QString KindChoice() {
    QStringList names;
    for (const LookupKind kind : AllLookupKinds())
        names << InfoFor(kind).name;
    return QStringLiteral("--kind") + names.join(u'|') + QStringLiteral("|auto");
}

// The README from its marker comment to the first blank line after the block or table below it.
QString ReadmePart(const QString& readme, const QString& marker) {
    const QString comment = QStringLiteral("<!-- ") + marker + QStringLiteral(" -->");
    const qsizetype at = readme.indexOf(comment);
    EXPECT_GE(at, 0) << "no " << comment.toStdString() << " in README.md";
    if (at < 0)
        return QString();
    const qsizetype start = readme.indexOf(u'\n', at) + 2; // past the blank line after it
    const qsizetype end = readme.indexOf(QStringLiteral("\n\n"), start);
    return readme.mid(start, end < 0 ? -1 : end - start);
}

// A manual page's section, its escapes and font changes taken out ("\-" is "-").
QString PageSection(const QString& page, const QString& heading) {
    const QString start = QStringLiteral("\n.SH ") + heading + u'\n';
    const qsizetype at = page.indexOf(start);
    EXPECT_GE(at, 0) << "no section " << heading.toStdString();
    if (at < 0)
        return QString();
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), at + 1);
    QString section = page.mid(at + start.size(), end < 0 ? -1 : end - at - start.size());
    section.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    section.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    return section;
}

// What a text says when its blanks, quotes and macros are left out.
QString Squeezed(const QString& text) {
    QString squeezed = text;
    squeezed.remove(QRegularExpression(QStringLiteral("(^|\\n)\\.[A-Z]+")));
    squeezed.remove(QRegularExpression(QStringLiteral("[\\s\"]")));
    return squeezed;
}

// The first word after each ".TP" of a section: the options of OPTIONS, the codes of EXIT STATUS.
QStringList TaggedParagraphs(const QString& section) {
    QStringList tags;
    const QStringList lines = section.split(u'\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i) == u".TP")
            tags << lines.at(i + 1);
    }
    return tags;
}

TEST(BatchDocs, TheReadmeListsTheOptionsKindsDelayAndExitCodesOfTheTables) {
    const QString readme = SourceFile("README.md");
    const QString synopsis = ReadmePart(readme, QStringLiteral("varnel-batch options"));
    // The synopsis leaves --help and --version to the prose after it.
    EXPECT_EQ(OptionsIn(synopsis), TableNames(false)) << synopsis.toStdString();
    EXPECT_TRUE(Squeezed(synopsis).contains(KindChoice())) << synopsis.toStdString();
    EXPECT_TRUE(readme.contains(QStringLiteral("`--delay` is %1 to %2 milliseconds (default %3)")
                                    .arg(kShortestDelayMs)
                                    .arg(batch::kLongestDelayMs)
                                    .arg(kDefaultDelayMs)));

    const QString exitCodes = ReadmePart(readme, QStringLiteral("varnel-batch exit codes"));
    static const QRegularExpression row(QStringLiteral("^\\| (\\d+) \\|"),
                                        QRegularExpression::MultilineOption);
    QStringList codes;
    for (const QRegularExpressionMatch& match : row.globalMatch(exitCodes))
        codes << match.captured(1);
    EXPECT_EQ(codes, TableCodes()) << exitCodes.toStdString();
}

TEST(BatchDocs, BothManualPagesListTheOptionsKindsDelayAndExitCodesOfTheTables) {
    const struct {
        const char* path;
        QString synopsis, options, exitStatus, delay;
    } pages[] = {
        {"doc/varnel-batch.1", QStringLiteral("SYNOPSIS"), QStringLiteral("OPTIONS"),
         QStringLiteral("EXIT STATUS"), QStringLiteral("%1 to %2 (default %3)")},
        {"doc/zh_CN/varnel-batch.1", QStringLiteral("概述"), QStringLiteral("选项"),
         QStringLiteral("退出状态"), QStringLiteral("%1 到 %2，默认 %3")},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.path);
        const QString text = SourceFile(page.path);
        const QString synopsis = PageSection(text, page.synopsis);
        QStringList synopsisOptions = OptionsIn(synopsis);
        QStringList all = TableNames(true);
        all.removeOne(QStringLiteral("-h")); // the synopsis gives --help alone
        std::sort(synopsisOptions.begin(), synopsisOptions.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(synopsisOptions, all);
        EXPECT_TRUE(Squeezed(synopsis).contains(KindChoice())) << synopsis.toStdString();

        const QString options = PageSection(text, page.options);
        EXPECT_EQ(OptionsIn(TaggedParagraphs(options).join(u'\n')), TableNames(true));
        EXPECT_TRUE(options.contains(
            page.delay.arg(kShortestDelayMs).arg(batch::kLongestDelayMs).arg(kDefaultDelayMs)));

        QStringList codes = TaggedParagraphs(PageSection(text, page.exitStatus));
        for (QString& code : codes)
            code.remove(QStringLiteral(".B "));
        EXPECT_EQ(codes, TableCodes());
    }
}

// The continue command says every option the table carries, each at its place in the order.
TEST(BatchDocs, TheContinueOrderNamesEveryCarriedOptionAndNoOther) {
    QStringList carried;
    for (const batch::OptionSpec& spec : batch::OptionTable()) {
        if (spec.carried)
            carried << spec.names;
    }
    QStringList order = batch::ContinueOrder();
    std::sort(order.begin(), order.end());
    std::sort(carried.begin(), carried.end());
    EXPECT_EQ(order, carried);
}

} // namespace
