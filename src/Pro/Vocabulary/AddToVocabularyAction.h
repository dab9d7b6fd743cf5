#pragma once

#include "Pro/ProAction.h"

class VocabularyStore;

// Saves the context's text as a vocabulary entry, unless an entry with the same normalized text
// is already there. The store serialises its file access against the vocabulary window.
//
// Result: the trimmed text and {"action": "addToVocabulary", "result": "inserted"|"duplicate"};
// blank input gives the empty result and leaves the store alone; a store failure is the
// action's error.
class AddToVocabularyAction : public ProAction
{
public:
    // The store must outlive the action.
    explicit AddToVocabularyAction(VocabularyStore& store);

    ProActionKind kind() const override { return ProActionKind::addToVocabulary; }
    ProActionOutcome run(const ProActionContext& context) const override;

    // Trimmed, every run of white space (any Unicode White_Space character) made one space, and
    // lower-cased with the full, locale-independent mapping.
    static QString normalize(const QString& text);

private:
    VocabularyStore& m_store;
};
