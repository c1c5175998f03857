#pragma once
// How statements hand a row to the output machinery. The statement executor only knows this
// interface; the driver implements it over the execution's output context and collectors.

#include <span>

#include "common/result.hpp"
#include "lowering/lowered_program.hpp"

namespace vantrel::runtime {

struct EvalRuntimeState;

class OutputRouter {
public:
    // An OUTPUT statement with its dataset references (none: the default target).
    virtual Status route_typed_output(std::span<const lowering::LoweredDatasetReference> targets,
                                      EvalRuntimeState& state) = 0;

protected:
    ~OutputRouter() = default;
};

}  // namespace vantrel::runtime
