#pragma once

#include "Data/Database/ClipRepository.h"
#include "Models/ClipItem.h"
#include "Support/BulkClipWriter.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <optional>

// A history like a long-used one, for the benchmarks that need many clips: mostly short texts
// of everyday words, one clip in ten a text of about 100 KB, pictures (one shared payload file)
// and documents. Written through a second connection in one transaction, newest last. With a
// `payloadFolder`, every picture clip has a file of its own there, as captured pictures have;
// otherwise they all share the one at `picturePath`.
inline const QStringList kMixedHistoryWords { "invoice", "meeting", "deploy", "kernel", "budget",
    "review", "release", "holiday", "server", "contract", "pipeline", "design", "schedule",
    "report", "backup", "payment", "ticket", "draft", "the", "and", "of", "to", "in", "is", "that",
    "for", "with" };

inline QString mixedHistoryProse(QRandomGenerator& random, int characters)
{
    QString text;
    text.reserve(characters + 16);
    while (text.size() < characters) {
        text += kMixedHistoryWords.at(random.bounded(kMixedHistoryWords.size()));
        text += random.bounded(12) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return text;
}

inline void seedMixedHistory(const QString& databasePath, const QString& picturePath, int count,
    const QString& payloadFolder = QString())
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    image.save(picturePath, "PNG");

    BulkClipWriter writer(databasePath,
        "INSERT INTO clips (id, created_at, type, plain_text, payload_path, source_app, "
        "is_pinned, content_hash, origin) VALUES (?, ?, ?, ?, ?, 'Editor', 0, ?, 'original')");
    QRandomGenerator random(8);
    const double start = ClipItem::now() - count;
    if (!payloadFolder.isEmpty())
        QDir().mkpath(payloadFolder);
    for (int i = 0; i < count; ++i) {
        const QString id = ClipItem::newId();
        QString type = QStringLiteral("text");
        std::optional<QString> text;
        std::optional<QString> payload;
        if (i % 16 == 0) {
            type = QStringLiteral("media");
            payload = picturePath;
            if (!payloadFolder.isEmpty()) {
                payload = payloadFolder + QLatin1Char('/') + id + QStringLiteral(".png");
                QFile::copy(picturePath, *payload);
            }
        } else if (i % 25 == 0) {
            type = QStringLiteral("document");
            text = QStringLiteral("/home/user/Documents/%1-%2.pdf")
                       .arg(kMixedHistoryWords.at(i % kMixedHistoryWords.size()))
                       .arg(i);
        } else {
            text = mixedHistoryProse(random, i % 10 == 1 ? 100 * 1024 : 40 + random.bounded(120));
        }
        writer.bind(1, id);
        writer.bind(2, start + i);
        writer.bind(3, type);
        writer.bind(4, text);
        writer.bind(5, payload);
        writer.bind(6, QString::number(i).rightJustified(64, QLatin1Char('0')));
        writer.insert();
    }
}
