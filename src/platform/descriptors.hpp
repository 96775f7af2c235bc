// The process's limit on open descriptors.
#pragma once

#include <cstddef>

namespace brevalon::process {

// Raises the soft limit to the hard one (at most 65,536: the local server
// needs no more); common practice for servers, whose connections each take a
// descriptor.
void raise_descriptor_limit();

// The current soft limit; SIZE_MAX when there is none.
std::size_t descriptor_limit();

}  // namespace brevalon::process
