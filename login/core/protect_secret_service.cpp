// GLib's headers name a member "signals", which Qt defines as a keyword: libsecret comes first.
#include <libsecret/secret.h>

#include "protect.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace varnel {

namespace {

constexpr char kItemLabel[] = "Varnel 登录密码";
constexpr char kApplication[] = "varnel";

// A service that answers does so at once; one that does not is given up quickly. Unlocking may
// show the user a prompt, which gets time for typing the keyring's password.
constexpr std::chrono::seconds kAnswerWait{5};
constexpr std::chrono::seconds kPromptWait{60};

const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "varnel.LoginPassword";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"mobile", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

// Cancels the calls given its cancellable when the time is up: libsecret's calls otherwise wait
// as long as the service (or a prompt) keeps them.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit)
        : cancellable_(g_cancellable_new()), thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return done_; }))
                  g_cancellable_cancel(cancellable_);
          }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    GCancellable* Cancellable() const { return cancellable_; }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    GCancellable* cancellable_;
    std::thread thread_;
};

struct Attributes {
    GHashTable* table;
    QByteArray mobile;
    explicit Attributes(const QString& mobileNumber)
        : table(g_hash_table_new(g_str_hash, g_str_equal)), mobile(mobileNumber.toUtf8()) {
        g_hash_table_insert(table, const_cast<char*>("application"),
                            const_cast<char*>(kApplication));
        g_hash_table_insert(table, const_cast<char*>("mobile"), mobile.data());
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

void Clear(GError*& error) {
    if (error)
        g_error_free(error);
    error = nullptr;
}

// The service, answering, with its default collection unlocked (asking the user when the keyring
// shows a prompt). False, without waiting long, when there is none or it refuses.
bool ReadyService() {
    GError* error = nullptr;
    SecretService* service = nullptr;
    {
        const Deadline deadline(kAnswerWait);
        service =
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.Cancellable(), &error);
    }
    Clear(error);
    if (!service)
        return false;
    bool ready = false;
    SecretCollection* collection = nullptr;
    {
        const Deadline deadline(kAnswerWait);
        collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                      SECRET_COLLECTION_NONE,
                                                      deadline.Cancellable(), &error);
    }
    Clear(error);
    if (collection) {
        ready = !secret_collection_get_locked(collection);
        if (!ready) {
            const Deadline deadline(kPromptWait);
            GList* objects = g_list_append(nullptr, collection);
            GList* unlocked = nullptr;
            ready = secret_service_unlock_sync(service, objects, deadline.Cancellable(), &unlocked,
                                               &error) > 0;
            g_list_free(objects);
            g_list_free_full(unlocked, g_object_unref);
            Clear(error);
        }
        g_object_unref(collection);
    }
    g_object_unref(service);
    return ready;
}

} // namespace

bool StorePasswordInKeyring(const QString& mobileNumber, const QByteArray& password) {
    if (!ReadyService())
        return false;
    const Attributes attributes(mobileNumber);
    SecretValue* value = secret_value_new(password.constData(), password.size(), "text/plain");
    GError* error = nullptr;
    bool stored = false;
    {
        const Deadline deadline(kAnswerWait);
        stored = secret_password_storev_binary_sync(Schema(), attributes.table,
                                                    SECRET_COLLECTION_DEFAULT, kItemLabel, value,
                                                    deadline.Cancellable(), &error);
    }
    secret_value_unref(value);
    Clear(error);
    return stored;
}

std::optional<QByteArray> PasswordFromKeyring(const QString& mobileNumber) {
    if (!ReadyService())
        return std::nullopt;
    const Attributes attributes(mobileNumber);
    GError* error = nullptr;
    SecretValue* value = nullptr;
    {
        const Deadline deadline(kAnswerWait);
        value = secret_password_lookupv_binary_sync(Schema(), attributes.table,
                                                    deadline.Cancellable(), &error);
    }
    Clear(error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray password(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return password;
}

bool RemovePasswordFromKeyring(const QString& mobileNumber) {
    if (!ReadyService())
        return false;
    const Attributes attributes(mobileNumber);
    GError* error = nullptr;
    {
        const Deadline deadline(kAnswerWait);
        // False without an error: there was none to remove.
        secret_password_clearv_sync(Schema(), attributes.table, deadline.Cancellable(), &error);
    }
    const bool removed = error == nullptr;
    Clear(error);
    return removed;
}

} // namespace varnel
