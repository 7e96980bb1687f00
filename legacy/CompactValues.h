#pragma once
// The compact forms of parameter values in piece bodies and their expansion to the full value texts:
// quoted texts, choice codes, envelope runs, synth module definitions, note patterns and the synth volume
// envelope. The parameter's id alone decides which expansion applies.

#include <optional>
#include <string>

struct ZEngine;
class SSFParameter;

// The full text of a value, or nothing when the parameter's values are stored as given.
std::optional<std::string> expandCompactValue(ZEngine* engine, const char* value, const SSFParameter* parameter);
std::optional<std::string> expandCompactValueForId(ZEngine* engine, const char* value, int parameterId);

// '@' becomes a double quote and '{' becomes '@'.
std::string restoreQuotes(const char* value);
std::string expandChoiceCode(const char* value);
// Nothing unless the value begins with 'R': "R7FJ" is "E7F7F7F7F".
std::optional<std::string> expandEnvelopeRuns(const char* value);
std::string expandModuleDefinition(ZEngine* engine, const char* value);
std::string expandPatterns(const char* value);
std::string expandVolumeEnvelope(ZEngine* engine, const char* value);
