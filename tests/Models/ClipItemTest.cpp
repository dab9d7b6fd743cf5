/*
 * Exercises ClipItem, the record for one captured clip, and the enumerations it uses for type,
 * filter and origin. sample() builds a text item with most fields set, and tests copy it and
 * change one thing at a time, so each check isolates one rule. Those rules cover how ids are made,
 * how titles come from type, text, origin and payload, which file-derived members apply to which
 * types, and whether equality and hashing see every field. Creation times are seconds since 1970
 * held as doubles, so the conversion tests work with fractional seconds.
 */
#include "Models/ClipItem.h"

#include "Support/PngFixtures.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Fields not set here keep their defaults; the equality test relies on isPinned, origin and
// derivedFromClipID differing from the values it gives them.
ClipItem sample()
{
    ClipItem item;
    item.id = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    // A fractional time, so that a one-microsecond change still breaks equality.
    item.createdAt = 1700000000.123456;
    item.type = ClipType::text;
    item.plainText = QStringLiteral("hello");
    item.sourceApp = QStringLiteral("Terminal");
    item.contentHash = QString(64, QLatin1Char('a'));
    return item;
}

TEST(ClipItemTest, NewIdsAreDistinctCanonicalUpperCaseUuids)
{
    // Canonical form: groups of 8, 4, 4, 4 and 12 upper-case hex digits joined by hyphens, with no
    // braces.
    const QRegularExpression canonical(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = ClipItem::newId();
        EXPECT_TRUE(canonical.match(id).hasMatch()) << qPrintable(id);
        seen.insert(id);
    }
    // Fifty draws with no repeat.
    EXPECT_EQ(seen.size(), 50);
}

TEST(ClipItemTest, EnumerationsReadBackOnlyTheirExactStoredStrings)
{
    for (const ClipType type : allClipTypes) {
        EXPECT_EQ(clipTypeFromRawValue(rawValue(type)), type);
    }
    for (const ClipFilter filter : allClipFilters) {
        EXPECT_EQ(clipFilterFromRawValue(rawValue(filter)), filter);
    }
    // Type decoding is exact and case-sensitive; anything else gives no type.
    for (const char* unknown : { "image", "Text", "", " text", "video" }) {
        EXPECT_FALSE(clipTypeFromRawValue(QString::fromLatin1(unknown))) << unknown;
    }
    EXPECT_EQ(rawValue(ClipOrigin::proDerived), QStringLiteral("proDerived"));
    EXPECT_EQ(clipOriginFromRawValue(QStringLiteral("proDerived")), ClipOrigin::proDerived);
    // Unlike types, an unknown origin falls back to original instead of giving no value, whatever
    // its case and even when empty.
    for (const char* other : { "original", "ProDerived", "proderived", "", "pro" }) {
        EXPECT_EQ(clipOriginFromRawValue(QString::fromLatin1(other)), ClipOrigin::original)
            << other;
    }
}

TEST(ClipItemTest, FiltersSelectTheirTypes)
{
    // Each string is one filter's row: character i is 1 when the filter selects the i-th type in
    // allClipTypes order. The first filter takes all five types, and the second takes text, rtf
    // and html.
    const QString expected[] = {
        // text rtf html media document, per filter in tab order
        QStringLiteral("11111"),
        QStringLiteral("11100"),
        QStringLiteral("00010"),
        QStringLiteral("00001"),
    };
    for (const ClipFilter filter : allClipFilters) {
        QString got;
        for (const ClipType type : allClipTypes) {
            got += selects(filter, type) ? QLatin1Char('1') : QLatin1Char('0');
        }
        // Indexing by the filter's enum value relies on those values running 0 to 3 in
        // allClipFilters order.
        EXPECT_EQ(got, expected[static_cast<int>(filter)]) << qPrintable(rawValue(filter));
    }
    EXPECT_EQ(title(ClipFilter::document), QStringLiteral("Document"));
}

TEST(ClipItemTest, FileDerivedMembersFollowTypeAndLowerCasedExtension)
{
    struct Case
    {
        ClipType type;
        std::optional<QString> text;
        bool hasURL;
        bool image;
        bool video;
        QString title;
    };
    // Only media and document items read plainText as a file path; text and html items with
    // path-like text get no URL and are titled by the whole text. Extensions are compared ignoring
    // case, so .MOV counts as video and .JPeG as an image, while .tif is neither.
    const Case cases[] = {
        { ClipType::media, QStringLiteral("/tmp/x/Movie.MOV"), true, false, true,
            QStringLiteral("Movie.MOV") },
        { ClipType::media, QStringLiteral("/tmp/x/shot.JPeG"), true, true, false,
            QStringLiteral("shot.JPeG") },
        { ClipType::document, QStringLiteral("/home/u/report.pdf"), true, false, false,
            QStringLiteral("report.pdf") },
        // "tif" is not one of the image extensions.
        { ClipType::document, QStringLiteral("/home/u/scan.tif"), true, false, false,
            QStringLiteral("scan.tif") },
        { ClipType::document, QStringLiteral("/home/u/a #1?.png"), true, true, false,
            QStringLiteral("a #1?.png") },
        { ClipType::document, std::nullopt, false, false, false, QStringLiteral("Document") },
        { ClipType::text, QStringLiteral("/etc/hosts.png"), false, false, false,
            QStringLiteral("/etc/hosts.png") },
        { ClipType::html, QStringLiteral("/tmp/a.mp4"), false, false, false,
            QStringLiteral("/tmp/a.mp4") },
    };
    for (const Case& c : cases) {
        ClipItem item = sample();
        item.type = c.type;
        item.plainText = c.text;
        const QString label = c.text.value_or(QStringLiteral("<none>"));
        // ASSERT rather than EXPECT, because the next lines dereference the URL when one is
        // expected.
        ASSERT_EQ(item.documentURL().has_value(), c.hasURL) << qPrintable(label);
        if (c.hasURL) {
            // The file URL must give back the path unchanged, including the space, "#" and "?" of
            // "a #1?.png".
            EXPECT_EQ(item.documentURL()->toLocalFile(), *c.text);
        }
        EXPECT_EQ(item.isImageFile(), c.image) << qPrintable(label);
        EXPECT_EQ(item.isVideoFile(), c.video) << qPrintable(label);
        EXPECT_EQ(item.title(), c.title) << qPrintable(label);
    }
}

TEST(ClipItemTest, TextTitlesAreTrimmedAndFallBackToTheBareTypeName)
{
    struct Case
    {
        ClipType type;
        ClipOrigin origin;
        std::optional<QString> text;
        QString title;
        QString kind;
    };
    // Titles trim surrounding whitespace but keep inner newlines. Text that trims to nothing, and
    // absent text, fall back to the type's name. The kind name adds "Pro " for proDerived items.
    const Case cases[] = {
        { ClipType::text, ClipOrigin::original, QStringLiteral("  \n\t "), QStringLiteral("Text"),
            QStringLiteral("Text") },
        { ClipType::text, ClipOrigin::proDerived, QStringLiteral(" \r\n"), QStringLiteral("Text"),
            QStringLiteral("Pro Text") },
        { ClipType::rtf, ClipOrigin::original, std::nullopt, QStringLiteral("Rich Text"),
            QStringLiteral("Rich Text") },
        { ClipType::html, ClipOrigin::proDerived, QStringLiteral("\n <b>x</b> \n"),
            QStringLiteral("<b>x</b>"), QStringLiteral("Pro HTML") },
        { ClipType::text, ClipOrigin::original, QStringLiteral(" two\nlines "),
            QStringLiteral("two\nlines"), QStringLiteral("Text") },
        { ClipType::document, ClipOrigin::proDerived, std::nullopt, QStringLiteral("Document"),
            QStringLiteral("Pro Document") },
    };
    for (const Case& c : cases) {
        ClipItem item = sample();
        item.type = c.type;
        item.origin = c.origin;
        item.plainText = c.text;
        EXPECT_EQ(item.title(), c.title) << qPrintable(c.title);
        EXPECT_EQ(item.kindDisplayName(), c.kind) << qPrintable(c.kind);
    }
}

TEST(ClipItemTest, PastedPictureIsTitledByItsPayloadSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("pic.png"));
    // A real 1280 by 720 PNG, set beside a file with a .png name but no image data.
    ASSERT_TRUE(pngfixtures::solid(QSize(1280, 720), Qt::red).save(png, "PNG"));
    const QString garbage = dir.filePath(QStringLiteral("broken.png"));
    QFile broken(garbage);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image at all");
    broken.close();

    ClipItem item = sample();
    item.type = ClipType::media;
    item.plainText.reset();
    item.payloadPath = png;
    // The title reads the payload's pixel size; U+00D7 is the multiplication sign.
    EXPECT_EQ(item.title(), QStringLiteral("Image 1280\u00D7720"));
    EXPECT_FALSE(item.documentURL());

    item.payloadPath = garbage;
    // An unreadable payload, a missing file and no payload path all fall back to the same generic
    // title.
    EXPECT_EQ(item.title(), QStringLiteral("Media clip"));
    item.payloadPath = dir.filePath(QStringLiteral("missing.png"));
    EXPECT_EQ(item.title(), QStringLiteral("Media clip"));
    item.payloadPath.reset();
    EXPECT_EQ(item.title(), QStringLiteral("Media clip"));
}

TEST(ClipItemTest, EveryFieldTakesPartInEqualityAndEqualClipsHashAlike)
{
    const ClipItem base = sample();
    EXPECT_EQ(base, sample());
    EXPECT_EQ(qHash(base), qHash(sample()));

    // Each change touches one field. An empty plainText is not the same as a reset one, and an
    // empty derivedFromClipID is not the same as leaving it unset.
    const std::function<void(ClipItem&)> changes[] = {
        [](ClipItem& c) { c.id = ClipItem::newId(); },
        [](ClipItem& c) { c.createdAt += 1e-6; },
        [](ClipItem& c) { c.type = ClipType::rtf; },
        [](ClipItem& c) { c.plainText.reset(); },
        [](ClipItem& c) { c.plainText = QString(); }, // empty is not absent
        [](ClipItem& c) { c.payloadPath = QStringLiteral("/p/x.png"); },
        [](ClipItem& c) { c.sourceApp.reset(); },
        [](ClipItem& c) { c.isPinned = true; },
        [](ClipItem& c) { c.contentHash = QString(64, QLatin1Char('b')); },
        [](ClipItem& c) { c.origin = ClipOrigin::proDerived; },
        [](ClipItem& c) { c.derivedFromClipID = QString(); },
    };
    int index = 0;
    for (const auto& change : changes) {
        ClipItem changed = base;
        change(changed);
        EXPECT_NE(changed, base) << "change " << index;
        // Unequal items may share a hash in general, but each listed change is expected to move it
        // here.
        EXPECT_NE(qHash(changed), qHash(base)) << "change " << index;
        ++index;
    }
}

TEST(ClipItemTest, CreationTimeConvertsToDateTimeAndNowHasSubMillisecondResolution)
{
    ClipItem item = sample();
    item.createdAt = 1700000000.5;
    // 1700000000.5 seconds is 1700000000500 milliseconds, and converting back gives the same
    // double, so half a second survives both ways.
    EXPECT_EQ(item.createdAtDateTime().toMSecsSinceEpoch(), 1700000000500);
    EXPECT_EQ(ClipItem::secondsSince1970(item.createdAtDateTime()), 1700000000.5);

    // The lower bound is taken at millisecond resolution; now() may fall up to one millisecond
    // below it without failing.
    const double before = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    bool sawFraction = false;
    // Up to 20 readings: one with digits past the millisecond is enough, but any single reading
    // can land exactly on a millisecond.
    for (int i = 0; i < 20 && !sawFraction; ++i) {
        const double now = ClipItem::now();
        EXPECT_GE(now, before - 0.001);
        const double millis = now * 1000.0;
        sawFraction = millis != std::floor(millis);
    }
    EXPECT_TRUE(sawFraction);
}

} // namespace
