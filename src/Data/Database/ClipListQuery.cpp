#include "Data/Database/ClipListQuery.h"

#include "Data/Database/ClipTextMatch.h"
#include "Data/Database/SqliteStatement.h"
#include "Utils/AppLog.h"

#include <QByteArrayList>

#include <sqlite3.h>

namespace {

// Columns of the list statement, in order. Whether the text is null comes last: it is the one
// column the listing index lacks, and once a row's own record has been read for it, SQLite reads
// the columns still to come from that record, walking the whole text's overflow pages to reach
// those stored after it. Asked for last, it reads only the record's header.
enum Column {
    rowidColumn,
    idColumn,
    createdAtColumn,
    typeColumn,
    payloadPathColumn,
    sourceAppColumn,
    pinnedColumn,
    hashColumn,
    originColumn,
    derivedFromColumn,
    textIsNullColumn,
};

// The user's search text goes in bound, as the needle of the matching function. A needle with
// U+0000 in it is the one case the function leaves to LIKE, whose pattern ends there; "%", "_"
// and the escape character are escaped, so they stay literal there too.
QString likePattern(const QString& search)
{
    QString escaped;
    escaped.reserve(search.size() + 8);
    for (const QChar c : search) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Reads the first bytes of the row's text, enough for one character more than the prefix however
// wide the characters are; reuses one blob handle across rows. Most texts need one byte a
// character, so one byte a character is read first and the rest only when that falls short.
class PrefixReader
{
public:
    PrefixReader(sqlite3* db, int prefixLength)
        : m_db(db)
        , m_characters(prefixLength + 1)
    { }
    ~PrefixReader() { sqlite3_blob_close(m_blob); }
    PrefixReader(const PrefixReader&) = delete;
    PrefixReader& operator=(const PrefixReader&) = delete;

    std::optional<QString> read(sqlite3_int64 rowid)
    {
        if (m_blob && sqlite3_blob_reopen(m_blob, rowid) != SQLITE_OK) {
            sqlite3_blob_close(m_blob);
            m_blob = nullptr;
        }
        if (!m_blob
            && sqlite3_blob_open(m_db, "main", "clips", "plain_text", rowid, 0, &m_blob)
                != SQLITE_OK) {
            sqlite3_blob_close(m_blob);
            m_blob = nullptr;
            return std::nullopt;
        }
        const int stored = sqlite3_blob_bytes(m_blob);
        QByteArray bytes;
        QString text;
        // A sequence the read cut short decodes to up to three replacement characters at the
        // end; those stay beyond the characters wanted.
        constexpr int kCutTail = 3;
        for (const int wanted : { m_characters + kCutTail, m_characters * 4 }) {
            const int length = std::min(stored, wanted);
            const qsizetype had = bytes.size();
            if (length <= had) {
                break;
            }
            bytes.resize(length);
            if (sqlite3_blob_read(m_blob, bytes.data() + had, int(length - had), int(had))
                != SQLITE_OK) {
                return std::nullopt;
            }
            text = QString::fromUtf8(bytes);
            if (length == stored || codePoints(text) >= m_characters + kCutTail) {
                break;
            }
        }
        return text;
    }

private:
    static qsizetype codePoints(const QString& text)
    {
        qsizetype surrogates = 0;
        for (const QChar c : text) {
            surrogates += c.isHighSurrogate() ? 1 : 0;
        }
        return text.size() - surrogates;
    }

    sqlite3* m_db;
    int m_characters;
    sqlite3_blob* m_blob = nullptr;
};

bool isBusy(sqlite3* db)
{
    const int primary = db ? sqlite3_errcode(db) & 0xff : SQLITE_MISUSE;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The prefix of a text that is longer than `prefixLength` characters, cut by characters, never
// inside a surrogate pair; a character the byte cut split lies beyond the prefix.
void cutToPrefix(ClipItem& item, int prefixLength)
{
    if (!item.plainText || item.plainText->size() <= prefixLength) {
        return;
    }
    qsizetype cut = 0;
    for (int points = 0; points < prefixLength && cut < item.plainText->size(); ++points) {
        cut += item.plainText->at(cut).isHighSurrogate() ? 2 : 1;
    }
    if (cut < item.plainText->size()) {
        // The bytes read were enough for the widest characters; the list keeps thousands of
        // prefixes, so each gives back what it was allocated beyond its length.
        item.plainText->truncate(cut);
        item.plainText->squeeze();
        item.plainTextIsPrefix = true;
    }
}

} // namespace

const char* ClipListQuery::filterCondition(ClipFilter filter)
{
    switch (filter) {
    case ClipFilter::all:
        return nullptr;
    case ClipFilter::text:
        return "type IN ('text', 'rtf', 'html')";
    case ClipFilter::media:
        return "type = 'media'";
    case ClipFilter::document:
        return "type = 'document'";
    }
    return nullptr;
}

ClipListQuery::Listing ClipListQuery::run(sqlite3* db, const QString& search, ClipFilter filter,
    int limit, int prefixLength, const FirstPage* firstPage)
{
    QByteArrayList conditions;
    std::optional<QString> needle;
    if (!search.trimmed().isEmpty()) {
        if (search.contains(QChar(0))) {
            conditions.append("plain_text LIKE ? ESCAPE '\\'");
            needle = likePattern(search);
        } else {
            conditions.append(QByteArray(ClipTextMatch::functionName) + "(plain_text, ?)");
            needle = search;
        }
    }
    if (const char* condition = filterCondition(filter)) {
        // "+" keeps the planner off the type index: through it, every row of the kind would be
        // read and sorted, each long text walked to its end, instead of the listing index
        // walked in order up to the limit.
        conditions.append(QByteArray("+") + condition);
    }
    QByteArray where;
    if (!conditions.isEmpty()) {
        where = "WHERE " + conditions.join(" AND ");
    }
    // typeof() looks at the stored type alone; "plain_text IS NULL" would read the whole text
    // of every row, megabytes for a long one, only to find it is there.
    const QByteArray sql = "SELECT rowid, id, created_at, type, payload_path, source_app, "
                           "is_pinned, content_hash, origin, derived_from_clip_id, "
                           "typeof(plain_text) = 'null'\n"
                           "FROM clips\n"
        + where + "\nORDER BY is_pinned DESC, created_at DESC\nLIMIT ?";

    Listing listing;
    SqliteStatement statement(db, sql.constData());
    if (!statement.prepared()) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db))
                                   : QStringLiteral("the history is not open");
        qCCritical(AppLog::database(), "Fetch prepare failed: %s", qUtf8Printable(message));
        listing.complete = false;
        listing.error = RepositoryError::prepareFailed(message, isBusy(db));
        return listing;
    }
    sqlite3_stmt* s = statement.get();
    int index = 1;
    if (needle) {
        SqliteStatement::bindText(s, index++, *needle);
    }
    sqlite3_bind_int(s, index, limit);

    PrefixReader prefixes(db, prefixLength);
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(s)) == SQLITE_ROW) {
        const auto id = SqliteStatement::columnText(s, idColumn);
        const auto typeText = SqliteStatement::columnText(s, typeColumn);
        const auto hash = SqliteStatement::columnText(s, hashColumn);
        const auto type = typeText ? clipTypeFromRawValue(*typeText) : std::nullopt;
        if (!id || !type || !hash) {
            continue;
        }
        ClipItem item;
        item.id = *id;
        item.createdAt = sqlite3_column_double(s, createdAtColumn);
        item.type = *type;
        if (sqlite3_column_int(s, textIsNullColumn) == 0) {
            item.plainText = prefixes.read(sqlite3_column_int64(s, rowidColumn));
            if (!item.plainText) {
                listing.complete = false;
                break;
            }
            cutToPrefix(item, prefixLength);
        }
        item.payloadPath = SqliteStatement::columnText(s, payloadPathColumn);
        item.sourceApp = SqliteStatement::columnText(s, sourceAppColumn);
        item.isPinned = sqlite3_column_type(s, pinnedColumn) == SQLITE_INTEGER
            && sqlite3_column_int64(s, pinnedColumn) == 1;
        item.contentHash = *hash;
        item.origin = clipOriginFromRawValue(
            SqliteStatement::columnText(s, originColumn).value_or(QString()));
        item.derivedFromClipID = SqliteStatement::columnText(s, derivedFromColumn);
        listing.clips.append(std::move(item));
        if (firstPage && listing.clips.size() == firstPage->rows + 1) {
            firstPage->deliver(listing.clips);
        }
    }
    if (!listing.complete || result != SQLITE_DONE) {
        listing.complete = false;
        listing.error
            = RepositoryError::executeFailed(QString::fromUtf8(sqlite3_errmsg(db)), isBusy(db));
    }
    // The list is kept until the next listing; growth by doubling may have left half of it spare.
    listing.clips.squeeze();
    return listing;
}
