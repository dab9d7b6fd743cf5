#pragma once

// Whether a failing stage ends the run or the run goes on with the next stage.
enum class ClipPipelineFailurePolicy { stopOnFailure, continueOnFailure };
