// libsecret first: its GLib headers use the word "signals", which Qt defines as a macro.
#include <libsecret/secret.h>

#include "platform/LibsecretStore.h"

namespace kavoro {

namespace {

// The entry with a null name ends the attribute list. The two names must stay the same as the keys
// that attributes() fills in, or libsecret finds the table at odds with the schema.
const SecretSchema* schema() {
    // Matched by attributes only, so items are found whatever schema name wrote them.
    static const SecretSchema s = {"com.kavoro.app.GenericPassword",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {
                                       {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// The table has no destroy functions and borrows its strings: the values point into the two byte
// arrays, which must outlive it unchanged. The caller releases the table with g_hash_table_unref.
GHashTable* attributes(const QByteArray& service, const QByteArray& account) {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.constData()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.constData()));
    return table;
}

} // namespace

// The result is the error text, so nothing means success. An item already stored with the same
// attributes is updated rather than doubled.
std::optional<QString> LibsecretStore::add(const QString& service, const QString& account,
                                           const QByteArray& data) {
    // These named copies keep the UTF-8 bytes alive for the attribute table until the call is
    // over.
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    const QByteArray label = s + ": " + a;
    // The length is passed along, so the data may contain zero bytes.
    SecretValue* value = secret_value_new(data.constData(), data.size(), "text/plain");
    GHashTable* attrs = attributes(s, a);
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(schema(), attrs, SECRET_COLLECTION_DEFAULT,
                                                               label.constData(), value, nullptr, &error);
    std::optional<QString> failure;
    // The message is copied before g_clear_error frees it, and a fixed text stands in when there
    // is none, so a failure is not taken for success.
    if (!stored)
        failure = error && error->message ? QString::fromUtf8(error->message)
                                          : QStringLiteral("the keyring refused the item");
    g_clear_error(&error);
    g_hash_table_unref(attrs);
    secret_value_unref(value);
    return failure;
}

// A failed lookup and a missing item give the same empty result, because the error is cleared
// without being reported.
std::optional<QByteArray> LibsecretStore::find(const QString& service, const QString& account) {
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GHashTable* attrs = attributes(s, a);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(schema(), attrs, nullptr, &error);
    g_clear_error(&error);
    g_hash_table_unref(attrs);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to the secret value, so they are copied before it is released. The explicit
    // length keeps zero bytes inside the data.
    QByteArray result(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return result;
}

std::optional<QString> LibsecretStore::remove(const QString& service, const QString& account) {
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GHashTable* attrs = attributes(s, a);
    GError* error = nullptr;
    // False without an error only says that nothing matched.
    secret_password_clearv_sync(schema(), attrs, nullptr, &error);
    // Judged by the error and not by the return value, so removing an item that does not exist
    // succeeds.
    std::optional<QString> failure;
    if (error)
        failure = error->message ? QString::fromUtf8(error->message)
                                 : QStringLiteral("the keyring refused the removal");
    g_clear_error(&error);
    g_hash_table_unref(attrs);
    return failure;
}

// Defines the base class's accessor with this store. The object is made on the first call, which
// C++ guarantees to happen once even with several threads, and is shared by later callers.
SecretStore& SecretStore::system() {
    static LibsecretStore store;
    return store;
}

} // namespace kavoro
