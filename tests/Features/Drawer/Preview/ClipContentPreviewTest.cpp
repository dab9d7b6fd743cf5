/*
 * Tests how ClipContentPreview picks a view for each clip kind, how rich text is recoloured and
 * kept within limits, how files and pictures get their previews, and how EditableTextPreview keeps
 * its draft and saves. Fixtures are written into a QTemporaryDir. shownPreview shows the widget,
 * waits for the window to be exposed and then waits until shown() leaves pending. Only after that
 * do the tests cast content() to the view that shown() names. loadedFilePreview adds one more
 * wait, until the FilePreview inside the clickable wrapper has stopped loading.
 */
#include "Features/Drawer/Preview/ClipContentPreview.h"

#include "Data/Database/ClipRepository.h"
#include "Features/Drawer/DrawerTestFixture.h"
#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/EditableTextPreview.h"
#include "Features/Drawer/Preview/FileInfoCard.h"
#include "Features/Drawer/Preview/FilePreview.h"
#include "Features/Drawer/Preview/ImagePreviewButton.h"
#include "Features/Drawer/Preview/PlainTextPreview.h"
#include "Features/Drawer/Preview/PreviewPlaceholder.h"
#include "Features/Drawer/Preview/PreviewWork.h"
#include "Features/Drawer/Preview/RichTextPreview.h"
#include "Features/Drawer/Preview/TextHead.h"
#include "Render/BoundedRichDocument.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Support/ClipFixtures.h"
#include "Support/HostilePictures.h"
#include "Support/NumberedPdf.h"
#include "Support/PeakMemory.h"
#include "Support/PngFixtures.h"
#include "Support/ProcessorOverTurns.h"
#include "Support/RunUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using Shown = ClipContentPreview::Shown;

// Writes the bytes under name in dir and returns the path. A failed open is only a non-fatal
// expectation, so the test goes on with the path even if the file is empty or missing.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Saves a solid-colour picture of the given size. The save call picks the format from the suffix
// of the name, so callers pass a .png name.
QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size, QColor colour)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(pngfixtures::solid(size, colour).save(path));
    return path;
}

// A preview shown in a window of the pane's size, once its content is in.
std::unique_ptr<ClipContentPreview> shownPreview(const ClipItem& clip)
{
    auto preview = std::make_unique<ClipContentPreview>(clip, nullptr);
    preview->resize(388, 200);
    preview->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
    // Content may come from background work, so the wait allows 20 seconds. On a timeout the
    // preview is still returned and callers see Shown::pending.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->shown() != Shown::pending; }, 20000));
    return preview;
}

FilePreview* loadedFilePreview(ClipContentPreview& preview)
{
    // File clips are expected to show through a ClickableFilePreview. When content() is anything
    // else, null is returned so callers can stop with ASSERT_TRUE.
    auto* clickable = qobject_cast<ClickableFilePreview*>(preview.content());
    EXPECT_TRUE(clickable);
    if (!clickable)
        return nullptr;
    FilePreview* file = clickable->filePreview();
    // FilePreview starts in Kind::loading. Checks of kind or content are only meaningful once it
    // has moved on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->kind() != FilePreview::Kind::loading; }, 20000));
    return file;
}

} // namespace

// Each case pairs a clip with the view it must get, and for plain text or placeholder views also
// the text shown. This covers the fallback when a rich payload is blank, missing or unparsable.
TEST(ClipContentPreview, ChoosesTheViewByKindWithTheFallbacks)
{
    QTemporaryDir dir;
    const QString rtf = writeFile(dir, QStringLiteral("a.rtf"), R"({\rtf1 {\b Hello} rich})");
    // Only white space and a paragraph mark, so rich text would show nothing. The "rtf of white
    // space" case expects the clip's own plain text instead.
    const QString blankRtf = writeFile(dir, QStringLiteral("b.rtf"), "{\\rtf1   \\par  }");
    const QString html = writeFile(dir, QStringLiteral("c.html"), "<p><b>Hello</b> html</p>");
    const QString png = writePicture(dir, QStringLiteral("d.png"), { 40, 30 }, Qt::green);
    // Never written, so it stands for a payload that was deleted.
    const QString missing = dir.filePath(QStringLiteral("gone.html"));

    struct Case
    {
        const char* name;
        ClipItem clip;
        Shown shown;
        QString text; // the plain view's text or the placeholder's description
    };
    // Text clips always get the editor, even without plain text. An RTF clip whose file holds HTML
    // falls back to its plain text "x". Media with only a payload path is a pasted picture, while
    // media given a path as its second argument is a copied file shown through the file preview.
    const QList<Case> cases {
        { "text", clipOf(ClipType::text, QStringLiteral("hello")), Shown::editor, {} },
        { "text without plain text", clipOf(ClipType::text, std::nullopt), Shown::editor, {} },
        { "rtf", clipOf(ClipType::rtf, QStringLiteral("Hello rich"), rtf), Shown::richText, {} },
        { "rtf of white space", clipOf(ClipType::rtf, QStringLiteral("hello"), blankRtf),
            Shown::plainText, QStringLiteral("hello") },
        { "rtf without payload or text", clipOf(ClipType::rtf, std::nullopt), Shown::plainText,
            ClipContentPreview::richTextUnavailable() },
        { "html", clipOf(ClipType::html, QStringLiteral("Hello html"), html), Shown::richText, {} },
        { "html whose payload was deleted", clipOf(ClipType::html, std::nullopt, missing),
            Shown::plainText, ClipContentPreview::htmlUnavailable() },
        { "html that is not rtf-parsed", clipOf(ClipType::rtf, QStringLiteral("x"), html),
            Shown::plainText, QStringLiteral("x") },
        { "pasted picture", clipOf(ClipType::media, std::nullopt, png), Shown::image, {} },
        { "pasted picture gone", clipOf(ClipType::media, std::nullopt, missing), Shown::placeholder,
            ClipContentPreview::mediaUnavailable() },
        { "copied picture file", clipOf(ClipType::media, png), Shown::file, {} },
        { "document", clipOf(ClipType::document, html), Shown::file, {} },
        { "document without url", clipOf(ClipType::document, std::nullopt), Shown::placeholder,
            ClipContentPreview::documentURLUnavailable() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto preview = shownPreview(c.clip);
        EXPECT_EQ(preview->shown(), c.shown);
        if (c.shown == Shown::plainText) {
            // static_cast is used because shown() has already named the concrete view.
            EXPECT_EQ(static_cast<PlainTextPreview*>(preview->content())->toPlainText(), c.text);
        }
        if (c.shown == Shown::placeholder) {
            auto* placeholder = static_cast<PreviewPlaceholder*>(preview->content());
            EXPECT_EQ(placeholder->title(), QStringLiteral("Preview unavailable"));
            EXPECT_EQ(placeholder->description(), c.text);
        }
        if (c.shown == Shown::image) {
            // The stored image keeps the 40x30 size of the written PNG, so the picture is not
            // scaled when loaded.
            EXPECT_EQ(static_cast<ImagePreviewButton*>(preview->content())->image().size(),
                QSize(40, 30));
        }
    }
}

TEST(ClipContentPreview, RichTextShowsInTheThemeColourWithoutBackgrounds)
{
    QTemporaryDir dir;
    // The colour table has one red entry, used both as the text colour (\cf1) and as the highlight
    // (\highlight1). \fs60 is in RTF half-points.
    const QString rtf = writeFile(dir, QStringLiteral("red.rtf"),
        R"({\rtf1\ansi{\colortbl;\red255\green0\blue0;}\cf1\highlight1\fs60 Red text})");
    const auto preview = shownPreview(clipOf(ClipType::rtf, QStringLiteral("Red text"), rtf));
    ASSERT_EQ(preview->shown(), Shown::richText);
    auto* view = static_cast<RichTextPreview*>(preview->content());
    // find returns a cursor selecting "Red", and charFormat gives the format applied there.
    const QTextCharFormat format = view->document()->find(QStringLiteral("Red")).charFormat();
    EXPECT_EQ(format.foreground().color(), TechTheme::activePalette().text);
    EXPECT_FALSE(format.hasProperty(QTextFormat::BackgroundBrush));
    // The size from \fs60 must survive even though colours and backgrounds are replaced.
    EXPECT_EQ(format.property(QTextFormat::FontPixelSize).toInt(), 30) << "sizes stay";

    // A painted grab catches red that the format checks could miss. Any pixel whose red exceeds
    // its green by 100 or more fails at once.
    const QImage shot = preview->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_LT(qRed(shot.pixel(x, y)) - qGreen(shot.pixel(x, y)), 100)
                << "red text or highlight at " << x << "," << y;
}

// The rich payloads that beat the preview before, each made by a short generator, shown in the
// pane and left again: the preview's memory stays far below what they took (gigabytes), the
// preview's work is over within a second of moving on, and what is shown is a document within
// its caps (or the plain text when nothing of it can be shown).
TEST(ClipContentPreview, HostileRichPayloadsStaySmallAndQuiet)
{
    QTemporaryDir dir;
    // Every cell claims colspan and rowspan 65535. The 40x50 case builds 2,000 such cells.
    const auto spanTable = [](int rows, int columns) {
        QByteArray html = "<table>";
        for (int r = 0; r < rows; ++r) {
            html += "<tr>";
            for (int c = 0; c < columns; ++c)
                html += "<td colspan=65535 rowspan=65535>x</td>";
            html += "</tr>";
        }
        return html + "</table>";
    };
    // 100,000 opening tags cycling div, span and ul, none of them closed, followed by 20,000
    // nested blockquote tags.
    QByteArray nested = "<html><body>";
    for (int i = 0; i < 100'000; ++i)
        nested += i % 3 == 0 ? "<div>" : i % 3 == 1 ? "<span>" : "<ul>";
    nested += "deep" + QByteArray("<blockquote>").repeated(20'000) + "quote";
    // One picture group carries a 2048x2048 PNG as hex, and the document repeats it 300 times.
    const QByteArray picture = "{\\pict\\pngblip\\picw2048\\pich2048 "
        + pngfixtures::solidPng(QSize(2048, 2048), Qt::darkCyan).toHex() + "}";
    QByteArray pictures = "{\\rtf1\\ansi pictures ";
    for (int i = 0; i < 300; ++i)
        pictures += picture;
    // 100,000 font entries, after which the text selects the last one, \f99999.
    QByteArray fonts = "{\\rtf1\\ansi{\\fonttbl";
    for (int i = 0; i < 100'000; ++i)
        fonts += "{\\f" + QByteArray::number(i) + " Font" + QByteArray::number(i) + ";}";
    fonts += "}\\f99999 fonts}";
    // A payload from the fuzz corpus, located through VELLISENT_TEST_SOURCE_DIR.
    QFile fuzzFound(QStringLiteral(
        VELLISENT_TEST_SOURCE_DIR "/../fuzz/corpus/offline-html/html-span-4x4.html"));
    ASSERT_TRUE(fuzzFound.open(QIODevice::ReadOnly));

    const struct
    {
        const char* what;
        ClipType type;
        QByteArray payload;
    } cases[] = {
        { "HTML table 40x50 with spans 65535 (76 KB)", ClipType::html, spanTable(40, 50) },
        { "HTML 4x4 table with large spans (659 B)", ClipType::html, fuzzFound.readAll() },
        { "HTML of 100,000 nested div/span/ul and 20,000 blockquote", ClipType::html, nested },
        { "RTF with 300 pictures of 2048x2048", ClipType::rtf, pictures },
        { "RTF font table of 100,000 fonts", ClipType::rtf, fonts },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes over the same file, so each preview reads only its own payload.
        const QString path = writeFile(dir, QStringLiteral("payload"), c.payload);
        // Resident memory is taken before the peak is reset, so the later check measures only
        // growth above this idle level.
        const qint64 idleKiB = peakmemory::statusKiB("VmRSS");
        ASSERT_TRUE(peakmemory::reset());
        {
            // The inner block destroys the preview before the checks that follow it, which is how
            // the test imitates moving on.
            const auto preview = shownPreview(clipOf(c.type, QStringLiteral("fallback"), path));
            ASSERT_NE(preview->shown(), Shown::pending);
            if (preview->shown() == Shown::richText) {
                QTextDocument* document
                    = static_cast<RichTextPreview*>(preview->content())->document();
                // QTextDocument::characterCount also counts the final paragraph separator, so the
                // bound allows a little above kMaxCharacters.
                EXPECT_LE(document->characterCount(), BoundedRichDocument::kMaxCharacters + 2);
            }
            // One turn of the event loop with it on show, then the user moves on.
            QCoreApplication::processEvents();
        }
        // Moved on: the preview is gone, and so is its work.
        EXPECT_TRUE(runUntil([] { return PreviewWork::pool().activeThreadCount() == 0; }, 30000));
        // Fifty turns of the loop take half a second on an idle machine.
        EXPECT_LE(processorMsOverTurns(50), 250) << "processor ms in 50 turns after moving on";
        // 300 * 1024 KiB is 300 MiB above the idle level.
        EXPECT_LE(peakmemory::peakKiB() - idleKiB, 300 * 1024) << "KiB at the peak above idle";
    }
}

// A picture an RTF document carries (\pngblip) is in the preview; one whose header claims
// 30000×30000 is left out and the text around it still shows.
TEST(ClipContentPreview, RichTextShowsItsEmbeddedPicturesWithinTheLimits)
{
    QTemporaryDir dir;
    // A 60x30 pure-blue PNG. The exact blue lets the pixel count tell the picture apart from text.
    const QByteArray hex = pngfixtures::solidPng(QSize(60, 30), QColor(0, 0, 255)).toHex();
    // The PNG sits in a \shppict group and a metafile alternative sits in \nonshppict. The preview
    // is expected to show the PNG.
    const QString withPicture = writeFile(dir, QStringLiteral("picture.rtf"),
        "{\\rtf1\\ansi Before {\\*\\shppict{\\pict\\pngblip\\picw60\\pich30 " + hex
            + "}}{\\nonshppict{\\pict\\wmetafile8 0102}} after}");
    const auto shown
        = shownPreview(clipOf(ClipType::rtf, QStringLiteral("Before after"), withPicture));
    ASSERT_EQ(shown->shown(), Shown::richText);
    int bluePixels = 0;
    // The picture is in once a paint of the preview shows it.
    EXPECT_TRUE(runUntil(
        [&] {
            const QImage shot = shown->grab().toImage();
            bluePixels = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    bluePixels += shot.pixel(x, y) == qRgb(0, 0, 255) ? 1 : 0;
            return bluePixels >= 60 * 30 / 2;
        },
        30000))
        << "the picture is not in the preview: " << bluePixels << " blue pixels";

    // Same PNG data, but the header claims 30000x30000, so the picture is expected to be left out.
    const QString claiming = writeFile(dir, QStringLiteral("claiming.rtf"),
        "{\\rtf1\\ansi Before {\\pict\\pngblip\\picw30000\\pich30000 " + hex + "} after}");
    const auto skipped
        = shownPreview(clipOf(ClipType::rtf, QStringLiteral("Before after"), claiming));
    ASSERT_EQ(skipped->shown(), Shown::richText);
    auto* view = static_cast<RichTextPreview*>(skipped->content());
    // The space after "Before" and the space before "after" both remain while the picture adds
    // nothing, which gives two spaces.
    EXPECT_EQ(view->document()->toPlainText(), QStringLiteral("Before  after"));
    const QImage plain = skipped->grab().toImage();
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            ASSERT_NE(plain.pixel(x, y), qRgb(0, 0, 255)) << "the claimed picture was shown";
}

TEST(ClipContentPreview, FilesGetThePreviewOfTheirType)
{
    QTemporaryDir dir;
    const QString pdf = writeNumberedPdf(dir.filePath(QStringLiteral("report.pdf")), 3);
    const QString text = writeFile(dir, QStringLiteral("notes.txt"), "line one\nline two\n");
    // The buffer holds textLimit + 10 bytes of 'a'. The two UTF-8 bytes of é then overwrite
    // positions textLimit - 1 and textLimit, so the character straddles the limit.
    QByteArray big(FilePreview::textLimit + 10, 'a');
    big.replace(FilePreview::textLimit - 1, 2, "\xC3\xA9"); // é across the limit
    const QString longText = writeFile(dir, QStringLiteral("long.log"), big);
    // A lone 0xE9 is not valid UTF-8. The excerpt is still expected to read "café", so another
    // decoding is tried.
    const QString latin = writeFile(dir, QStringLiteral("latin.txt"), "caf\xE9");
    // 300 control bytes with an unknown suffix are expected to get the file info card.
    const QString unknown = writeFile(dir, QStringLiteral("data.xyz"), QByteArray(300, '\x01'));
    const QString missing = dir.filePath(QStringLiteral("missing.pdf"));

    struct Case
    {
        QString path;
        FilePreview::Kind kind;
    };
    for (const Case& c : { Case { pdf, FilePreview::Kind::pdf },
             Case { text, FilePreview::Kind::text }, Case { longText, FilePreview::Kind::text },
             Case { latin, FilePreview::Kind::text }, Case { unknown, FilePreview::Kind::card },
             Case { missing, FilePreview::Kind::unavailable } }) {
        SCOPED_TRACE(c.path.toStdString());
        const auto preview = shownPreview(clipOf(ClipType::document, c.path));
        FilePreview* file = loadedFilePreview(*preview);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->kind(), c.kind);
    }

    const auto excerpt = FilePreview::readTextExcerpt(longText);
    ASSERT_TRUE(excerpt);
    EXPECT_TRUE(excerpt->cut);
    // Only the textLimit - 1 'a' bytes before é are kept. The split character is dropped rather
    // than decoded half.
    EXPECT_EQ(excerpt->text.size(), FilePreview::textLimit - 1) << "the cut character is left out";
    EXPECT_EQ(FilePreview::readTextExcerpt(latin)->text, QStringLiteral("café"));
    EXPECT_FALSE(FilePreview::readTextExcerpt(text)->cut);

    // The card's facts hold the file name, its size in bytes (300) and a type name that must not
    // be empty.
    const auto card = shownPreview(clipOf(ClipType::document, unknown));
    auto* facts = qobject_cast<FileInfoCard*>(loadedFilePreview(*card)->content());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->facts().name, QStringLiteral("data.xyz"));
    EXPECT_EQ(facts->facts().size, 300);
    EXPECT_FALSE(facts->facts().typeName.isEmpty());
}

// A HEIC photo shows as a picture like any other; one that declares a giant (HEIC or PNG) is
// refused before a pixel of it is allocated, and the pane falls back as for any unreadable one.
TEST(ClipContentPreview, HeicPicturesShowAndGiantPicturesFallBack)
{
    QTemporaryDir dir;
    // The HEIC is encoded from a 300x200 banded picture. It comes back empty when the encoder tool
    // is missing, hence the message.
    const QByteArray heic = hostilepictures::heicOf(hostilepictures::bands(300, 200));
    ASSERT_FALSE(heic.isEmpty()) << "heif-enc (libheif-examples) made no HEIC";
    const QString photo = writeFile(dir, QStringLiteral("IMG_0001.HEIC"), heic);
    // The same HEIC with its declared size rewritten to 30000x30000.
    const QString giantHeic = writeFile(dir, QStringLiteral("giant.heic"),
        hostilepictures::withDeclaredHeifSize(heic, 30000, 30000));
    const QByteArray giantPngBytes = hostilepictures::pngClaiming(30000, 30000);
    const QString giantPng = writeFile(dir, QStringLiteral("giant.png"), giantPngBytes);

    {
        // A media clip with the path as second argument is a copied file, shown through
        // FilePreview as a picture.
        const auto preview = shownPreview(clipOf(ClipType::media, photo));
        FilePreview* file = loadedFilePreview(*preview);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->kind(), FilePreview::Kind::picture);
        // The middle band (green) shows in the middle of the view.
        const QImage shown = file->content()->grab().toImage();
        const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        // Bounds rather than an exact colour are used for the middle pixel, which should be mostly
        // green.
        EXPECT_LT(middle.red(), 100);
        EXPECT_GT(middle.green(), 120);
        EXPECT_LT(middle.blue(), 110);
    }
    // A giant copied file is expected to get the info card, not the unavailable view.
    for (const QString& giant : { giantHeic, giantPng }) {
        SCOPED_TRACE(giant.toStdString());
        const auto preview = shownPreview(clipOf(ClipType::media, giant));
        FilePreview* file = loadedFilePreview(*preview);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->kind(), FilePreview::Kind::card);
    }
    // A pasted giant has no file view to fall back to, so it gets the placeholder.
    const auto pasted = shownPreview(clipOf(ClipType::media, std::nullopt, giantPng));
    EXPECT_EQ(pasted->shown(), Shown::placeholder);
}

TEST(ClipContentPreview, ATextFileShowsTheHeadOfItsExcerpt)
{
    QTemporaryDir dir;
    // 300,000 combining acute accents (two bytes each) with no base character and no line break.
    QByteArray marks;
    while (marks.size() < 600'000)
        marks += "\xCC\x81"; // U+0301 on nothing, one line
    struct Case
    {
        const char* label;
        QByteArray bytes;
        qsizetype shown;
    };
    // Files made of one long line are expected to stop at maxParagraphLength. Many short lines
    // stop at the overall maxLength.
    for (const Case& c :
        { Case { "one long line", QByteArray(300'000, 'a'), TextHead::maxParagraphLength },
            Case {
                "0xE9 in Windows-1252", QByteArray(400'000, '\xE9'), TextHead::maxParagraphLength },
            Case { "combining marks", marks, TextHead::maxParagraphLength },
            Case { "short lines", QByteArray("line\n").repeated(60'000), TextHead::maxLength } }) {
        SCOPED_TRACE(c.label);
        // The label becomes the file name, e.g. "one long line.txt".
        const QString path = writeFile(dir, QStringLiteral("%1.txt").arg(c.label), c.bytes);
        const auto preview = shownPreview(clipOf(ClipType::document, path));
        FilePreview* file = loadedFilePreview(*preview);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->kind(), FilePreview::Kind::text);
        const auto* view = file->content()->findChild<QPlainTextEdit*>();
        ASSERT_TRUE(view);
        // Minus one for the document's final paragraph separator.
        EXPECT_EQ(view->document()->characterCount() - 1, c.shown);
        const auto* note = file->content()->findChild<QLabel*>(QStringLiteral("FileTextCutNote"));
        ASSERT_TRUE(note);
        // The note is built from the shown length and the file's byte size.
        EXPECT_EQ(note->text(), FilePreview::headNote(c.shown, c.bytes.size()));
    }
}

TEST(EditableTextPreview, SavingStoresTheTextAndItsHash)
{
    DrawerTestFixture f;
    const ClipItem clip = f.add(ClipType::text, QStringLiteral("before"));
    // Saving goes through the monitor's updateTextClip, which writes to the fixture's database.
    EditableTextPreview editor(clip, [&](const ClipItem& edited, const QString& text) {
        f.monitor->updateTextClip(edited, text);
    });
    editor.resize(380, 200);
    editor.show();
    // Ctrl+S is a window shortcut: it reaches the editor only once its window is active.
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    // The Save button is hidden while the draft equals the clip.
    EXPECT_FALSE(editor.saveButton()->isVisible());

    editor.editor()->setFocus();
    editor.editor()->moveCursor(QTextCursor::End);
    // Typing at the end gives the draft "before after".
    QTest::keyClicks(editor.editor(), QStringLiteral(" after"));
    EXPECT_TRUE(editor.isDirty());
    EXPECT_TRUE(editor.saveButton()->isVisible());
    QTest::keyClick(editor.editor(), Qt::Key_S, Qt::ControlModifier);
    // The write is asynchronous, so the test waits until the monitor has no pending writes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.monitor->pendingWrites() == 0; }, 10000));

    // Read back from the database file, not from the monitor's list.
    std::optional<ClipItem> stored;
    // Fetches up to 100 rows of any kind and keeps the row with the clip's id.
    for (const ClipItem& row : f.monitor->repository().fetch({}, ClipFilter::all, 100).value())
        if (row.id == clip.id)
            stored = row;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->plainText, QStringLiteral("before after"));
    // The stored hash must follow the new text, not the text first copied.
    EXPECT_EQ(stored->contentHash, ClipboardParser::hash("before after"));

    // The stored clip comes back: the draft equals it and Save goes.
    editor.setClip(*stored);
    EXPECT_FALSE(editor.isDirty());
    EXPECT_FALSE(editor.saveButton()->isVisible());
}

TEST(EditableTextPreview, FollowsTheDraftRules)
{
    ClipItem a = clipOf(ClipType::text, QStringLiteral("alpha"));
    int saves = 0;
    EditableTextPreview editor(a, [&](const ClipItem&, const QString&) { ++saves; });
    // A clean editor never calls the save callback.
    editor.save();
    EXPECT_EQ(saves, 0) << "saving a clean editor does nothing";

    // Typing a character and deleting it again.
    editor.editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(editor.editor(), Qt::Key_X);
    EXPECT_TRUE(editor.isDirty());
    QTest::keyClick(editor.editor(), Qt::Key_Backspace);
    EXPECT_FALSE(editor.isDirty());

    // An unsaved edit survives a new text of the same clip, and is dropped for another clip.
    QTest::keyClick(editor.editor(), Qt::Key_X);
    ClipItem changed = a;
    changed.plainText = QStringLiteral("alpha changed");
    editor.setClip(changed);
    // The same clip with new text keeps the unsaved "alphax" rather than taking "alpha changed".
    EXPECT_EQ(editor.draft(), QStringLiteral("alphax"));
    editor.setClip(clipOf(ClipType::text, QStringLiteral("beta")));
    EXPECT_EQ(editor.draft(), QStringLiteral("beta"));
    EXPECT_FALSE(editor.isDirty());

    // Without unsaved edits a new text of the same clip replaces the draft.
    ClipItem beta = editor.clip();
    beta.plainText = QStringLiteral("beta 2");
    editor.setClip(beta);
    EXPECT_EQ(editor.draft(), QStringLiteral("beta 2"));

    // Shift+Return is stored as an ordinary line break.
    editor.editor()->moveCursor(QTextCursor::End);
    // QPlainTextEdit inserts U+2028 for Shift+Return. The draft must hold it as "\n".
    QTest::keyClick(editor.editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(editor.draft(), QStringLiteral("beta 2\n"));
}

TEST(EditableTextPreview, ALongTextIsEditedByItsHeadAndSavedWhole)
{
    // 50,000 x's, a line break, then 100,000 y's.
    const QString text = QString(50'000, QLatin1Char('x')) + u'\n' + QString(100'000, u'y');
    ClipItem clip = clipOf(ClipType::text, text);
    QStringList saved;
    EditableTextPreview editor(clip, [&](const ClipItem&, const QString& t) { saved << t; });
    EXPECT_TRUE(editor.isEditable());
    EXPECT_FALSE(editor.showsWholeText());
    // Only the first maxParagraphLength characters are put in the editor. Being shown only in part
    // does not by itself make the editor dirty.
    EXPECT_EQ(editor.editor()->toPlainText(), text.left(TextHead::maxParagraphLength));
    EXPECT_FALSE(editor.isDirty());
    EXPECT_EQ(editor.note()->text(),
        TextHead::note(TextHead::maxParagraphLength, text.size())
            + QStringLiteral(" Save keeps the rest as it is."));

    editor.editor()->moveCursor(QTextCursor::Start);
    // Typing "ab" at the start makes the head differ from the clip.
    QTest::keyClicks(editor.editor(), QStringLiteral("ab"));
    ASSERT_TRUE(editor.isDirty());
    editor.save();
    ASSERT_EQ(saved.size(), 1);
    // The edited head is joined to the unchanged rest, so the saved text is "ab" followed by all
    // of the original text.
    EXPECT_TRUE(saved.first() == QStringLiteral("ab") + text) << "the rest is kept";

    // The saved text comes back as a shortened listed clip, then whole: the edit stays on show
    // and the editor turns clean once the whole text is the saved one.
    ClipItem listed = clip;
    // A listed clip holds only the first kListTextPrefix characters. It cannot confirm the whole
    // save, so the editor stays dirty.
    listed.plainText = saved.first().left(ClipRepository::kListTextPrefix);
    listed.plainTextIsPrefix = true;
    listed.contentHash = QStringLiteral("new");
    editor.setClip(listed);
    EXPECT_TRUE(editor.isDirty());
    ClipItem whole = listed;
    whole.plainText = saved.first();
    whole.plainTextIsPrefix = false;
    // Once the whole saved text arrives, draft and clip match and the editor turns clean.
    editor.setClip(whole);
    EXPECT_FALSE(editor.isDirty());
    EXPECT_FALSE(editor.saveButton()->isVisible());
    EXPECT_TRUE(editor.editor()->toPlainText().startsWith(QStringLiteral("abxxx")));
    EXPECT_TRUE(editor.draft() == saved.first());
}

TEST(EditableTextPreview, AClipWithOnlyTheStartOfItsTextCannotBeSaved)
{
    // A listed clip holding only its first kListTextPrefix characters.
    ClipItem listed = clipOf(ClipType::text, QString(ClipRepository::kListTextPrefix, u'z'));
    listed.plainTextIsPrefix = true;
    int saves = 0;
    EditableTextPreview editor(listed, [&](const ClipItem&, const QString&) { ++saves; });
    EXPECT_FALSE(editor.isEditable());
    EXPECT_TRUE(editor.editor()->isReadOnly());
    EXPECT_TRUE(editor.note()->isVisibleTo(&editor));
    editor.editor()->moveCursor(QTextCursor::Start);
    // Typing into the read-only editor changes nothing, so the following save has nothing to
    // store.
    QTest::keyClicks(editor.editor(), QStringLiteral("typed"));
    editor.save();
    EXPECT_EQ(saves, 0) << "the start is never stored as the whole";

    // Its whole text arrives: the same clip becomes editable.
    ClipItem whole = listed;
    // 10,000 characters on one line. The editor showing exactly maxParagraphLength of them means
    // that cap is below 10,000.
    whole.plainText = QString(10'000, u'z');
    whole.plainTextIsPrefix = false;
    editor.setClip(whole);
    EXPECT_TRUE(editor.isEditable());
    EXPECT_FALSE(editor.editor()->isReadOnly());
    EXPECT_EQ(editor.editor()->toPlainText().size(), TextHead::maxParagraphLength);
}

TEST(EditableTextPreview, LineBreaksTheEditorStoresAsItsOwnDoNotCountAsAnEdit)
{
    // A text view keeps CR LF, CR and the paragraph separator as its own line breaks; only an
    // edit makes the draft differ.
    ClipItem clip = clipOf(ClipType::text,
        QStringLiteral("one\r\ntwo\rthree") + QChar(QChar::ParagraphSeparator) + u'4');
    int saves = 0;
    EditableTextPreview editor(clip, [&](const ClipItem&, const QString&) { ++saves; });
    EXPECT_FALSE(editor.isDirty());
    EXPECT_FALSE(editor.saveButton()->isVisibleTo(&editor));
    editor.save();
    EXPECT_EQ(saves, 0);
}
