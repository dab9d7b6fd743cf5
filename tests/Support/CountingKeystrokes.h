#pragma once

#include "Platform/KeystrokeSender.h"

// Types nothing; counts the pastes it was asked to type.
class CountingKeystrokes : public KeystrokeSender
{
public:
    void sendPaste() override { ++count; }
    int count = 0;
};
