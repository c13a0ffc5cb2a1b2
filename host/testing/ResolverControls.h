#pragma once
// The testing host's controls on the resolver. With the testing host linked, HostResolver() is the test
// resolver: it records every name asked, answers the recorded services, and can be told
// to answer null, or something else, for chosen names.
#include <initializer_list>
#include <string>
#include <vector>

#include "host/testing/RecordedServices.h"
#include "host/Resolver.h"

namespace host {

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
