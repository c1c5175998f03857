/*
 * Renders every diagnostic of a request in order, preferring an annotated report and falling back
 * to the plain line. A per-call cache indexes each distinct source text once, keyed by buffer
 * address and length. render_one takes the diagnostic's own text or else the request's, then
 * builds and writes the report. A missing text or span, a failed index or a failed write each
 * yield the plain line instead.
 */
#include "diagnostics_render/render_text.hpp"

#include <map>
#include <utility>

#include "diagnostics_render/plain_rendering.hpp"
#include "diagnostics_render/report_builder.hpp"
#include "diagnostics_render/report_writer.hpp"
#include "diagnostics_render/source_index.hpp"

namespace vantrel::diagnostics_render {
namespace {

// Source texts are usually one text shared by every diagnostic (the payload's, or the same str object
// passed per record), so each distinct buffer is indexed once per call.
class SourceIndexCache {
public:
    const Result<SourceIndex>& get(std::string_view text) {
        // Keyed by identity, not content: equal texts in different buffers are indexed twice,
        // views into the same str share one entry, and a failed build is cached as well.
        const auto key = std::make_pair(static_cast<const void*>(text.data()), text.size());
        auto found = indexes_.find(key);
        if (found == indexes_.end()) {
            found = indexes_.emplace(key, SourceIndex::build(text)).first;
        }
        return found->second;
    }

private:
    std::map<std::pair<const void*, size_t>, Result<SourceIndex>> indexes_;
};

std::string render_one(const RenderDiagnostic& diagnostic, const RenderRequest& request, SourceIndexCache& cache) {
    // A per-diagnostic text wins over the request's, even when both are present.
    const std::optional<std::string_view> text = diagnostic.source_text ? diagnostic.source_text : request.source_text;
    if (!text || !diagnostic.span) {
        return render_simple_diagnostic(diagnostic);
    }
    const Result<SourceIndex>& index = cache.get(*text);
    if (!index) {
        return render_simple_diagnostic(diagnostic);
    }
    auto report = write_report(build_report(diagnostic, request.source_id, *text), *index);
    if (!report) {
        return render_simple_diagnostic(diagnostic);
    }
    return std::move(*report);
}

}  // namespace

std::string render_diagnostics_text(const RenderRequest& request) {
    SourceIndexCache cache;
    std::string text;
    for (size_t i = 0; i < request.diagnostics.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += render_one(request.diagnostics[i], request, cache);
    }
    return text;
}

}  // namespace vantrel::diagnostics_render
