#pragma once
// The end of a run: every collector becomes one pyarrow table, handed back as an Arrow C stream
// capsule ("arrow_array_stream").

#include "common/result.hpp"
#include "output/output_targets.hpp"
#include "python/ref.hpp"

namespace vantrel::output {

// A dict from target name to stream capsule. Consumes the collected values; the first failing column
// ends the whole export.
Result<py::Ref> export_output_streams(OutputCollectors& collectors);

}  // namespace vantrel::output
