#pragma once
// The resolver handed to korro.initialize: answers the 13 names with the host's services,
// records every call in order, and can be told to answer null, or something else, for
// chosen names.
#include <initializer_list>
#include <string>
#include <vector>

#include "host/Library.h"
#include "entry/ServiceSlots.h"

namespace host {

Resolver HostResolver();

// The address the host answers for a service (ignoring the overrides below).
void* ServiceAddress(korro::Service service);

// Every name the resolver was asked for since the last clear, in order.
std::vector<std::string> ResolverCalls();
void ClearResolverCalls();

// Answers null for these names (added to earlier choices).
void AnswerNullFor(std::initializer_list<std::string> names);
void AnswerNullFor(const std::string& name);
// Answers null for every name except these.
void AnswerNullForAllExcept(std::initializer_list<std::string> names);
// Answers this address for the name (null included); takes precedence over the above.
void OverrideAnswer(const std::string& name, void* address);
// Back to the host's own answers.
void ClearResolverAnswers();

}  // namespace host
