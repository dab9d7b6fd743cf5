/*
 * Builds an artifact with a newly generated id, so artifacts made from equal values still differ
 * by id.
 */
#include "Pipeline/ClipPipelineArtifact.h"

ClipPipelineArtifact ClipPipelineArtifact::make(QString kind, QString title,
    ClipPipelineContent content, QString producerPluginID, QMap<QString, QString> metadata)
{
    return ClipPipelineArtifact { QUuid::createUuid(), std::move(kind), std::move(title),
        std::move(content), std::move(producerPluginID), std::move(metadata) };
}
