/*
 * Builds a failed result; success keeps its default of false.
 */
#include "models/generation_result.h"

GenerationResult GenerationResult::failure(const QString &message)
{
    GenerationResult result;
    result.imageBytes = QByteArray(""); // empty, never null
    result.error = message;
    return result;
}
