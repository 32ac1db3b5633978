#pragma once

// A temporary folder of this test run's own, made before anything else: every QTemporaryDir of
// the tests and every program they start (TMPDIR, TMP, TEMP) lies in it, so nothing another
// program left in the shared folder is read or judged, and it all goes when the run ends.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace varnel::test {

inline std::unique_ptr<QTemporaryDir> UseRunFolder() {
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/varnel-test-run-XXXXXX"));
    if (!folder->isValid()) {
        std::fprintf(stderr, "No temporary folder of this run's own in %s: %s\n",
                     qPrintable(QDir::tempPath()), qPrintable(folder->errorString()));
        return nullptr;
    }
    const QByteArray path = QDir::toNativeSeparators(folder->path()).toLocal8Bit();
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        qputenv(name, path);
    return folder;
}

} // namespace varnel::test
