#pragma once

// Helpers the test programs share: one local query service per suite, the demo login, files
// as bytes, and acting from inside a pause of a run.
#include "frmquery.h"
#include "local_query_service.h"
#include "module1.h"
#include "protocol.h"
#include "qstring_printer.h"
#include "service_base_url.h"
#include "text_files.h"
#include "transport.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace varnel::test {

inline QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The bytes a result file holds after these lines: code page 936, CR LF.
inline QByteArray AnsiLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += EncodeAnsi(line) + "\r\n";
    return bytes;
}

inline frmquery* FindMainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<frmquery*>(window))
            return main;
    }
    return nullptr;
}

// Points the program at the service and logs the demo account in; the cookie store keeps it.
inline void LogIn(const local::LocalQueryService& service) {
    service_base_url_seam::Override(Utf8(service.BaseUrl()));
    const QString reply = PostBody(ServiceAddress(QString::fromUtf16(kLoginPath)),
                                   BuildLoginBody(QString::fromLatin1(local::kDemoMobile),
                                                  QString::fromLatin1(local::kDemoPassword)),
                                   QString::fromUtf16(kReplyCharset));
    ASSERT_TRUE(reply.startsWith(QStringLiteral("LoginSuccess"))) << reply.toStdString();
}

// Calls the action from inside the n-th pause (from 1) of a run.
inline void AtPause(int n, std::function<void()> action) {
    auto pauses = std::make_shared<int>(0);
    pause_seam::SetObserver([pauses, n, action](int) {
        if (++*pauses == n)
            action();
    });
}

// One local query service for a whole suite (starting one per test would cost a start and a
// stop each), with the program pointed at it.
class LocalServiceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service_ = new local::LocalQueryService();
        ASSERT_TRUE(service_->Start());
        service_base_url_seam::Override(Utf8(service_->BaseUrl()));
    }
    static void TearDownTestSuite() {
        service_base_url_seam::Override(QString());
        delete service_; // stops it
        service_ = nullptr;
    }

    static inline local::LocalQueryService* service_ = nullptr;
};

} // namespace varnel::test
