#pragma once

#include "Pipeline/ClipPipelineContent.h"

#include <QMap>
#include <QString>
#include <QUuid>

// One thing a plugin produced during a run, identified by a fresh id.
struct ClipPipelineArtifact
{
    QUuid id;
    // What it is: "ocr.text", "translation.text", "rewrite.text", "summary.text",
    // "vocabulary.result" for the built-in plugins.
    QString kind;
    QString title;
    ClipPipelineContent content = ClipPipelineContent::text(QString());
    // The manifest id of the plugin that made it.
    QString producerPluginID;
    QMap<QString, QString> metadata;

    // An artifact with a fresh id.
    static ClipPipelineArtifact make(QString kind, QString title, ClipPipelineContent content,
        QString producerPluginID, QMap<QString, QString> metadata = {});

    bool operator==(const ClipPipelineArtifact&) const = default;
};
