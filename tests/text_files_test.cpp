// Text files the program writes: the reason a failure gives, and a file written whole being the
// old content or the new, never a failure reported as written.
#include "test_support_core.h"
#include "text_files.h"

#include <QTemporaryDir>

using namespace varnel;
using namespace varnel::test;

namespace {

#ifdef Q_OS_LINUX
// /dev/full opens and takes no byte: the reason is the program's own words for a full disk, not
// the general ones with the system's text.
TEST(TextFilesTest, AFullDiskIsToldAsAFullDisk) {
    QString error;
    EXPECT_FALSE(AppendAnsiLine(QStringLiteral("/dev/full"), QStringLiteral("x"), &error));
    EXPECT_EQ(error, QStringLiteral("磁盘空间已满"));
}

// Linux makes the new content as an unnamed file, so opening and writing succeed and only the
// rename into place fails: the name it passes through on its way, the file's own and six more
// characters, is longer than a folder entry may be.
TEST(TextFilesTest, AWholeFileWhoseRenameIntoPlaceFailsIsAFailureAndTheOldOneStays) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QString(250, u'a'));
    WriteBytes(path, "old");
    QString error;
    EXPECT_FALSE(WriteWholeFile(path, "new", false, &error));
    EXPECT_EQ(error, QStringLiteral("文件名太长"));
    EXPECT_EQ(ReadBytes(path), "old");
}
#endif

} // namespace
