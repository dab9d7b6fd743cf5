/*
 * Reads and writes the vocabulary file as a strictly checked JSON array. Every public operation
 * takes the mutex, then load() reads and decodes the whole file; add and remove change the list
 * and pass it to write(). write() first moves an unreadable file aside, then replaces the file
 * atomically with encode()'s output. decode() rejects the whole file on the first malformed entry,
 * and load() turns that into an empty list flagged unreadable.
 */
#include "Pro/Vocabulary/VocabularyStore.h"

#include "Utils/AppLog.h"
#include "Utils/AppPaths.h"
#include "Utils/AtomicFile.h"
#include "Utils/JsonText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Key names; encode writes them in alphabetical order to keep the file's keys sorted.
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kId = QStringLiteral("id");
const QString kNormalizedText = QStringLiteral("normalizedText");
const QString kSourceApp = QStringLiteral("sourceApp");
const QString kSourceClipID = QStringLiteral("sourceClipID");
const QString kSourceText = QStringLiteral("sourceText");

QString internetDateTime(const QDateTime& dateTime)
{
    // Converts to UTC and drops milliseconds, for example 11:30:15.789 at +02:00 becomes
    // "...T09:30:15Z".
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// Whole seconds with "Z" or a numeric offset; anything else (fractions included) is refused.
std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:Z|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    // QDate refuses impossible dates such as 2023-02-30, which the pattern alone would accept.
    const QDate date(number(1), number(2), number(3));
    // QTime refuses, for example, hour 24 or second 60.
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (match.hasCaptured(7)) {
        // The pattern accepts any two digits for the offset, so "+24:00" or "+05:60" is refused
        // here.
        if (number(8) > 23 || number(9) > 59) {
            return std::nullopt;
        }
        // "+02:00" gives 7200 s and "-05:30" gives -19800 s.
        offsetSeconds = (number(8) * 3600 + number(9) * 60)
            * (match.captured(7) == QLatin1String("-") ? -1 : 1);
    }
    // Local time minus the offset gives UTC: 10:00:00+02:00 becomes 08:00:00Z.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

// A surrogate escape without its partner ("\ud800") decodes to text that has no UTF-8 form:
// written back, it would come out changed. Such a string makes the file unreadable.
bool isWellFormed(const QString& text)
{
    // A high surrogate directly followed by a low one is a valid pair and both are skipped; any
    // other surrogate is a lone half.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (ch.isSurrogate()) {
            return false;
        }
    }
    return true;
}

// A missing key, a non-string value, or a string with a lone surrogate all give nullopt.
std::optional<QString> requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || !isWellFormed(value.toString())) {
        return std::nullopt;
    }
    return value.toString();
}

// Absent and null read as absent; any other type is a decoding failure (the outer optional).
std::optional<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // Absent (undefined) and JSON null both decode as a present, empty optional.
    if (value.isUndefined() || value.isNull()) {
        return std::optional<QString>();
    }
    if (!value.isString() || !isWellFormed(value.toString())) {
        return std::nullopt;
    }
    return std::optional<QString>(value.toString());
}

void sortNewestFirst(QList<VocabularyItem>& items)
{
    // A stable sort with ">" puts newer entries first and keeps entries of the same second in file
    // order.
    std::stable_sort(items.begin(), items.end(),
        [](const VocabularyItem& a, const VocabularyItem& b) { return a.createdAt > b.createdAt; });
}

} // namespace

VocabularyStore::VocabularyStore(QString filePath)
    : m_filePath(std::move(filePath))
{ }

QList<VocabularyItem> VocabularyStore::allItems() const
{
    // Holds the lock for the whole read, so no write can interleave.
    const std::lock_guard lock(m_mutex);
    return load().items;
}

Result<VocabularyStore::AddResult, QString> VocabularyStore::add(const VocabularyItem& item)
{
    const std::lock_guard lock(m_mutex);
    Loaded loaded = load();
    // Both sides are compared in NFC, so a precomposed "é" and "e" plus a combining accent count
    // as the same word.
    const QString key = item.normalizedText.normalized(QString::NormalizationForm_C);
    for (const VocabularyItem& existing : std::as_const(loaded.items)) {
        if (existing.normalizedText.normalized(QString::NormalizationForm_C) == key) {
            // Returns before any write, so a duplicate never rewrites the file.
            return AddResult::duplicate;
        }
    }
    // load() has already sorted the list newest first, and the new item is the newest, so
    // prepending keeps that order.
    loaded.items.prepend(item);
    // When the file was unreadable, loaded.items is empty, and write moves the old file aside
    // before writing the list.
    if (auto written = write(loaded.items, loaded.unreadable); !written) {
        return Result<AddResult, QString>::failure(written.error());
    }
    return AddResult::inserted;
}

Result<void, QString> VocabularyStore::remove(const QString& id)
{
    const std::lock_guard lock(m_mutex);
    Loaded loaded = load();
    // Also rewrites the file when no id matched; an unreadable file is then moved aside and
    // replaced by an empty list.
    loaded.items.removeIf([&](const VocabularyItem& item) { return item.id == id; });
    return write(loaded.items, loaded.unreadable);
}

VocabularyStore::Loaded VocabularyStore::load() const
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // Missing is an empty list; present but unopenable must not be overwritten later.
        return { {}, QFileInfo(m_filePath).exists() || QFileInfo(m_filePath).isSymLink() };
    }
    auto decoded = decode(file.readAll());
    if (!decoded) {
        // A file that exists but does not decode is flagged unreadable, so the next write keeps it
        // aside instead of overwriting it.
        return { {}, true };
    }
    sortNewestFirst(*decoded);
    return { std::move(*decoded), false };
}

Result<void, QString> VocabularyStore::write(
    const QList<VocabularyItem>& items, bool moveAsideFirst)
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    // Creates the folder on first use, so the first add can succeed.
    if (!AppPaths::ensureDirectory(folder)) {
        return Result<void, QString>::failure(
            QStringLiteral("Could not create the folder %1 for the vocabulary.").arg(folder));
    }
    if (moveAsideFirst) {
        // When the move fails, nothing is replaced and its error is returned as is.
        if (auto moved = moveAside(); !moved) {
            return moved;
        }
    }
    // Owner-only from its creation on; the old file stays whole unless all of the new one
    // reached the disk.
    const auto replaced = AtomicFile::replace(m_filePath, encode(items), S_IRUSR | S_IWUSR);
    if (!replaced) {
        return Result<void, QString>::failure(
            QStringLiteral("Could not save the vocabulary: %1").arg(replaced.error()));
    }
    return Result<void, QString>::success();
}

Result<void, QString> VocabularyStore::moveAside()
{
    const std::optional<QString> target
        = AppPaths::moveAside(m_filePath, QStringLiteral("unreadable"), 2);
    if (!target) {
        // Logged as critical, since the failed write leaves the unreadable file in place.
        qCCritical(AppLog::clipboard(), "Vocabulary file could not be read or moved aside: %s",
            qUtf8Printable(m_filePath));
        return Result<void, QString>::failure(QStringLiteral(
            "The vocabulary file could not be read and could not be moved aside; it was left "
            "unchanged."));
    }
    qCCritical(
        AppLog::clipboard(), "Unreadable vocabulary file kept as %s", qUtf8Printable(*target));
    return Result<void, QString>::success();
}

QByteArray VocabularyStore::encode(const QList<VocabularyItem>& items)
{
    // An empty list is written as "[]" with no line breaks.
    if (items.isEmpty()) {
        return QByteArrayLiteral("[]");
    }
    QByteArray out("[\n");
    for (qsizetype i = 0; i < items.size(); ++i) {
        const VocabularyItem& item = items[i];
        // Keys in sorted order; absent optionals are left out, never written as null.
        QList<std::pair<QString, QString>> fields {
            { kCreatedAt, internetDateTime(item.createdAt) },
            { kId, item.id },
            { kNormalizedText, item.normalizedText },
        };
        if (item.sourceApp) {
            fields.append({ kSourceApp, *item.sourceApp });
        }
        if (item.sourceClipID) {
            fields.append({ kSourceClipID, *item.sourceClipID });
        }
        fields.append({ kSourceText, item.sourceText });

        out += "  {\n";
        for (qsizetype f = 0; f < fields.size(); ++f) {
            out += "    ";
            out += JsonText::string(fields[f].first);
            out += " : ";
            out += JsonText::string(fields[f].second);
            // No comma after the last field of an object, nor after the last object.
            out += f + 1 < fields.size() ? ",\n" : "\n";
        }
        out += i + 1 < items.size() ? "  },\n" : "  }\n";
    }
    out += ']';
    return out;
}

std::optional<QList<VocabularyItem>> VocabularyStore::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse error or a top-level value that is not an array rejects the file.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<VocabularyItem> items;
    const QJsonArray array = document.array();
    items.reserve(array.size());
    for (const QJsonValue& element : array) {
        // One non-object element rejects the whole file.
        if (!element.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = element.toObject();
        const auto createdAtText = requiredString(object, kCreatedAt);
        const auto id = requiredString(object, kId);
        const auto normalizedText = requiredString(object, kNormalizedText);
        const auto sourceText = requiredString(object, kSourceText);
        const auto sourceApp = optionalString(object, kSourceApp);
        const auto sourceClipID = optionalString(object, kSourceClipID);
        // Every field is read first; any failure, including a wrongly typed optional, rejects the
        // file.
        if (!createdAtText || !id || !normalizedText || !sourceText || !sourceApp
            || !sourceClipID) {
            return std::nullopt;
        }
        const auto createdAt = parseInternetDateTime(*createdAtText);
        if (!createdAt) {
            return std::nullopt;
        }
        // The aggregate order is VocabularyItem's field order: id, createdAt, sourceText,
        // normalizedText, sourceApp, sourceClipID.
        items.append({ *id, *createdAt, *sourceText, *normalizedText, *sourceApp, *sourceClipID });
    }
    return items;
}
