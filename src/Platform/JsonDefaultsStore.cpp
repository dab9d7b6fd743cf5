#include "Platform/JsonDefaultsStore.h"

#include "Utils/AppLog.h"
#include "Utils/AppPaths.h"
#include "Utils/AtomicFile.h"
#include "Utils/IdleThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");

// Coalesces the writes of a burst of changes (a slider dragged, a field typed into).
constexpr int kWriteDelayMs = 250;

// A JSON number that is a whole number representable as qint64.
std::optional<qint64> exactInteger(const QJsonValue& v)
{
    if (!v.isDouble()) {
        return std::nullopt;
    }
    // toInteger answers its fallback when the number is not integral or does not fit; two
    // different fallbacks tell that case from a stored value equal to one of them.
    const qint64 a = v.toInteger(std::numeric_limits<qint64>::min());
    const qint64 b = v.toInteger(std::numeric_limits<qint64>::max());
    if (a != b) {
        return std::nullopt;
    }
    return a;
}

// The whole file when it is a regular file (after following a link) of at most `limit` bytes.
// Opened without blocking, so a FIFO in its place cannot stall the caller.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<QByteArray> contents;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        QByteArray bytes;
        bytes.resize(qsizetype(limit) + 1);
        qsizetype total = 0;
        for (;;) {
            const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (n == 0) {
                    bytes.truncate(total);
                    contents = bytes;
                }
                break;
            }
            total += n;
            if (total > limit) {
                break; // grew while being read
            }
        }
    }
    ::close(fd);
    return contents;
}

} // namespace

JsonDefaultsStore::JsonDefaultsStore(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    m_writer.setMaxThreadCount(1);
    // A write comes a moment after a change of setting, then nothing for a long while.
    m_writer.setExpiryTimeout(int(IdleThreads::expiry.count()));
    m_writer.setObjectName(QStringLiteral("Vellisent defaults writer"));
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &JsonDefaultsStore::submitWrite);
    load();
}

JsonDefaultsStore::~JsonDefaultsStore()
{
    flush();
}

QString JsonDefaultsStore::standardFilePath()
{
    return AppPaths::configHome() + QStringLiteral("/Vellisent/defaults.json");
}

JsonDefaultsStore& JsonDefaultsStore::standard()
{
    static JsonDefaultsStore store(standardFilePath());
    return store;
}

void JsonDefaultsStore::load()
{
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    const std::optional<QByteArray> bytes = readRegularFile(m_filePath, maximumFileSize);
    if (!bytes) {
        m_unreadableFile = true;
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_unreadableFile = true;
        return;
    }
    m_root = document.object();
}

bool JsonDefaultsStore::contains(const QString& key) const
{
    return m_root.contains(key);
}

std::optional<DefaultsValue> JsonDefaultsStore::value(const QString& key) const
{
    const auto it = m_root.constFind(key);
    if (it == m_root.constEnd()) {
        return std::nullopt;
    }
    return decode(*it);
}

bool JsonDefaultsStore::setValue(const QString& key, const DefaultsValue& value)
{
    m_root.insert(key, encode(value));
    changed();
    return true;
}

bool JsonDefaultsStore::remove(const QString& key)
{
    if (!m_root.contains(key)) {
        return true;
    }
    m_root.remove(key);
    changed();
    return true;
}

void JsonDefaultsStore::changed()
{
    m_dirty = true;
    // Not restarted by later changes: a steady stream of them still reaches the disk.
    if (!m_writeTimer.isActive()) {
        m_writeTimer.start();
    }
}

void JsonDefaultsStore::submitWrite()
{
    // A write that failed is tried again with what is held now.
    if (!m_dirty && !m_unsaved.exchange(false)) {
        return;
    }
    m_dirty = false;
    // The copy shares the data until the GUI thread changes a value again.
    m_writer.start([this, root = m_root] { write(root); });
}

void JsonDefaultsStore::flush()
{
    m_writeTimer.stop();
    submitWrite();
    m_writer.waitForDone();
    // The write just waited for may have failed: one more try before giving the values up.
    if (m_unsaved) {
        submitWrite();
        m_writer.waitForDone();
    }
}

QJsonObject JsonDefaultsStore::encode(const DefaultsValue& value)
{
    QJsonObject entry;
    std::visit(
        [&entry](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                entry.insert(kType, QStringLiteral("bool"));
                entry.insert(kValue, v);
            } else if constexpr (std::is_same_v<T, qint64>) {
                entry.insert(kType, QStringLiteral("integer"));
                entry.insert(kValue, v);
            } else if constexpr (std::is_same_v<T, double>) {
                entry.insert(kType, QStringLiteral("double"));
                entry.insert(kValue, v);
            } else if constexpr (std::is_same_v<T, QString>) {
                entry.insert(kType, QStringLiteral("string"));
                entry.insert(kValue, v);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                entry.insert(kType, QStringLiteral("stringArray"));
                entry.insert(kValue, QJsonArray::fromStringList(v));
            } else {
                entry.insert(kType, QStringLiteral("bytes"));
                entry.insert(kValue, QString::fromLatin1(v.toBase64()));
            }
        },
        value);
    return entry;
}

std::optional<DefaultsValue> JsonDefaultsStore::decode(const QJsonValue& entry)
{
    if (!entry.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = entry.toObject();
    const QString type = object.value(kType).toString();
    const QJsonValue v = object.value(kValue);
    if (type == QLatin1String("bool") && v.isBool()) {
        return DefaultsValue(std::in_place_type<bool>, v.toBool());
    }
    if (type == QLatin1String("integer")) {
        if (const auto i = exactInteger(v)) {
            return DefaultsValue(std::in_place_type<qint64>, *i);
        }
        return std::nullopt;
    }
    if (type == QLatin1String("double") && v.isDouble()) {
        return DefaultsValue(std::in_place_type<double>, v.toDouble());
    }
    if (type == QLatin1String("string") && v.isString()) {
        return DefaultsValue(std::in_place_type<QString>, v.toString());
    }
    if (type == QLatin1String("stringArray") && v.isArray()) {
        QStringList list;
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isString()) {
                return std::nullopt;
            }
            list.append(item.toString());
        }
        return DefaultsValue(std::in_place_type<QStringList>, list);
    }
    if (type == QLatin1String("bytes") && v.isString()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            return DefaultsValue(std::in_place_type<QByteArray>, *decoded);
        }
    }
    return std::nullopt;
}

bool JsonDefaultsStore::moveUnreadableFileAside()
{
    if (!AppPaths::moveAside(m_filePath)) {
        // The file may have gone meanwhile; then there is nothing left to protect.
        if (QFileInfo::exists(m_filePath) || QFileInfo(m_filePath).isSymLink()) {
            return false;
        }
    }
    m_unreadableFile = false;
    return true;
}

bool JsonDefaultsStore::write(const QJsonObject& root)
{
    const auto fail = [this](const QString& reason) {
        {
            const QMutexLocker locker(&m_failureMutex);
            m_lastWriteFailure = reason;
        }
        ++m_failedWriteCount;
        // Written again by the next flush, at the latest at quit.
        m_unsaved = true;
        qCCritical(AppLog::clipboard(), "Settings write failed: %s", qUtf8Printable(reason));
        return false;
    };
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!AppPaths::ensureDirectory(folder)) {
        return fail(QStringLiteral("could not create the folder %1").arg(folder));
    }
    if (m_unreadableFile && !moveUnreadableFileAside()) {
        return fail(QStringLiteral("could not move the unreadable file aside"));
    }
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // The old file stays whole unless every byte of the new one reached the disk.
    const auto replaced = AtomicFile::replace(m_filePath, bytes, 0600);
    if (!replaced) {
        return fail(replaced.error());
    }
    ++m_writeCount;
    return true;
}

int JsonDefaultsStore::failedWriteCount() const
{
    return m_failedWriteCount.load();
}

QString JsonDefaultsStore::lastWriteFailure() const
{
    const QMutexLocker locker(&m_failureMutex);
    return m_lastWriteFailure;
}
