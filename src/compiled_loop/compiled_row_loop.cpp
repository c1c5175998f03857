#include "compiled_loop/compiled_row_loop.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/unicode.hpp"
#include "compiled_loop/compiled_statements.hpp"
#include "expressions/comparison.hpp"
#include "output/projection.hpp"
#include "row_view/source_row_schema.hpp"

namespace vantrel::compiled {

namespace {

std::unexpected<std::string> not_covered(std::string_view what) {
    return std::unexpected("the compiled row loop does not cover " + std::string(what));
}

std::string normalized(std::string_view written) { return NameRef::from_written(std::string(written)).normalized; }

// BY groups keep a missing value apart from every other value (zero included); otherwise the `=`
// rules decide. Nothing when the comparison fails.
std::optional<bool> same_by_value(const ScalarValue& left, const ScalarValue& right) {
    if (left.is_null() || right.is_null()) return left.is_null() == right.is_null();
    auto same = scalar_eq_for_operation(left, right, "BY");
    if (!same) return std::nullopt;
    return *same;
}

// A value the loop sets at the start of every row, in the order the interpreter sets them (a later
// name with the same normalised form wins).
struct AutomaticValue {
    enum class Kind : unsigned char { RowNumber, Error, InFlag, DatasetName, AtEnd, First, Last };
    Kind kind;
    std::string normalized;
    std::size_t by_index = 0;  // First, Last
    std::optional<std::size_t> slot;  // set when the program reads the name
};

struct RetainedName {
    std::size_t slot;
    std::optional<ScalarValue> saved;  // the value at the end of the previous kept row
};

struct ByVariable {
    std::size_t slot;
    bool first = true;
    bool last = true;
    // The row's value is its cell (RETAIN does not fill it in), so FIRST. of a row is LAST. of the
    // row before: comparing a row with its next neighbour is the same comparison turned round.
    bool first_follows_last = false;
};

// A stretch of consecutive rows of a batch: the first and how many.
struct RowRun {
    std::size_t first;
    std::size_t count;
};

// The rows output since the last flush, in the order output, as stretches of consecutive rows.
void collect_runs(std::span<const std::size_t> rows, std::vector<RowRun>& runs) {
    runs.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && rows[i] == rows[i - 1] + 1) {
            ++runs.back().count;
        } else {
            runs.push_back(RowRun{rows[i], 1});
        }
    }
}

// Below this many rows per run, a window's set-up costs more than appending rows one by one.
constexpr std::size_t kRowsPerRunForWindows = 8;

struct OutputRoute {
    output::OutputBuilderAccumulator* collector;
    const output::ProjectionLists* lists;  // the target's KEEP=, DROP= and RENAME=
    std::optional<std::int64_t> firstobs;
    std::optional<std::int64_t> obs;
    std::uint64_t offered = 0;  // rows offered so far, counted where FIRSTOBS= or OBS= is given
    std::vector<std::size_t> column_slots;  // by name
    // For the source being read: the slot whose value the column takes (its own, or its old name's
    // where a RENAME gave it this name), or the missing slot where it is hidden.
    std::vector<std::size_t> bound_slots;
    // Columns that take an input column the program never stores into: only the row is noted per
    // output, and their cells go into the columns a batch at a time. The others take a value per row.
    std::vector<std::size_t> gathered_columns;
    std::vector<std::size_t> row_columns;
    std::vector<std::size_t> pending_rows;  // rows of the current batch output since the last flush
    std::vector<RowRun> pending_runs;        // the same rows as runs, while flushing
};

class CompiledRowLoop final : public StepContext {
public:
    CompiledRowLoop(const runtime::RowLoopProgram& program, runtime::OutputEmitter& emitter)
        : program_(program), emitter_(emitter) {}

    Status compile() {
        const runtime::ProgramFacts& facts = program_.facts;
        if (facts.where) {
            if (facts.where->deferred != nullptr) return not_covered("a WHERE statement lowering kept as text");
            auto where = compile_expression(facts.where->condition->expression, names_);
            if (!where) return not_covered(where.error());
            where_ = std::move(*where);
        }
        auto statements = compile_statements(program_.statements, names_);
        if (!statements) return not_covered(statements.error());
        statements_ = std::move(*statements);

        for (const lowering::LoweredName* name : facts.retain) {
            if (name->name.normalized.empty()) return not_covered("a blank RETAIN name");
            retained_.push_back(RetainedName{names_.slot_of(name->name.normalized), std::nullopt});
        }
        for (const lowering::LoweredName* name : facts.by) {
            if (name->name.normalized.empty()) return not_covered("a blank BY name");
            by_.push_back(ByVariable{names_.slot_of(name->name.normalized)});
        }
        if (auto routes = compile_routes(); !routes) return routes;
        if (auto automatic = compile_automatic_values(); !automatic) return automatic;
        written_slots_ = stored_slots(statements_);
        for (const RetainedName& retained : retained_) {
            if (std::find(written_slots_.begin(), written_slots_.end(), retained.slot) == written_slots_.end()) {
                written_slots_.push_back(retained.slot);
            }
        }
        frame_.emplace(names_.size());
        return {};
    }

    Status run(std::span<const runtime::LoadedSource> sources, const sources::RegistryPtr& registry) {
        const std::uint64_t all_rows = end_name_ ? runtime::total_source_rows(sources) : 0;
        std::uint64_t row_number = 0;
        for (const runtime::LoadedSource& source : sources) {
            if (auto bound = bind_source(source, registry); !bound) return bound;
            const std::string_view own_flag = own_in_flag(common::to_lower(source.dataset_name));
            const std::size_t row_count = source.cursor->row_count();
            SlotFrame& frame = *frame_;
            frame.read_from(source.cursor.get());
            for (std::size_t row = 0; row < row_count; ++row) {
                if (!frame.in_current_batch(row) && !flush_gathered()) return gave_up(row_number);
                frame.move_to(row);
                ++row_number;
                for (const std::size_t slot : written_slots_) frame.slot(slot).written = false;
                set_automatic_values(row_number, all_rows, own_flag, source.dataset_name);
                if (!restore_retained()) return gave_up(row_number);
                if (!by_.empty()) {
                    if (!set_by_flags(row, row_count)) return gave_up(row_number);
                    set_automatic_values(row_number, all_rows, own_flag, source.dataset_name, true);
                }
                if (where_) {
                    const std::optional<bool> kept = evaluate_condition(*where_, frame, regex_cache_);
                    if (!kept) return gave_up(row_number);
                    if (!*kept) continue;
                }
                const BlockOutcome outcome = execute_block(statements_, *this);
                if (outcome == BlockOutcome::GiveUp) return gave_up(row_number);
                if (!save_retained()) return gave_up(row_number);
                if (outcome != BlockOutcome::Deleted && !program_.suppress_implicit_output) {
                    if (!output({})) return gave_up(row_number);
                }
                if (outcome == BlockOutcome::Stopped) return flush_gathered() ? Status{} : gave_up(row_number);
            }
            if (!flush_gathered()) return gave_up(row_number);
        }
        return {};
    }

    SlotFrame& frame() noexcept override { return *frame_; }
    functions::RegexCache& regex_cache() noexcept override { return regex_cache_; }

    bool output(std::span<const std::string> targets) override {
        if (targets.empty()) return emit(default_route_);
        for (const std::string& target : targets) {
            if (!emit(route_of(target))) return false;
        }
        return true;
    }

private:
    static Status gave_up(std::uint64_t row_number) {
        return fail("the compiled row loop gave up at row " + std::to_string(row_number));
    }

    // A name a RENAME list gives a new name: the renamed column reads its value.
    Status know_renamed_names(const output::ProjectionLists& lists) {
        for (const auto& [old_name, new_name] : lists.rename) {
            const std::string old_normalized = normalized(old_name);
            if (old_normalized.empty() || normalized(new_name).empty()) return not_covered("a blank RENAME name");
            names_.slot_of(old_normalized);
        }
        return {};
    }

    // Every target takes the row as the program's KEEP, DROP and RENAME statements and then its own
    // KEEP=, DROP= and RENAME= leave it, so each of its columns is a name of the row, a renamed one,
    // or hidden. FIRSTOBS= and OBS= count the rows offered; WHERE= stays with the interpreter.
    Status compile_routes() {
        if (auto known = know_renamed_names(emitter_.program_lists()); !known) return known;
        // The blank name is no name of any program or row: its slot always reads as missing.
        missing_slot_ = names_.slot_of("");
        for (runtime::OutputTargetRoute& route : emitter_.routes()) {
            if (route.where) return not_covered("the output dataset option WHERE=");
            if (route.collector == nullptr) return not_covered("an output target without a collector");
            if (auto known = know_renamed_names(route.lists); !known) return known;
            OutputRoute compiled{route.collector, &route.lists, route.firstobs, route.obs};
            for (const output::OutputColumn& column : route.collector->columns()) {
                if (column.normalized.empty()) return not_covered("a blank output column name");
                compiled.column_slots.push_back(names_.slot_of(column.normalized));
            }
            routes_.push_back(std::move(compiled));
        }
        if (emitter_.default_target()) default_route_ = emitter_.resolve_route(*emitter_.default_target());
        return {};
    }

    std::optional<std::size_t> route_of(const std::string& target) {
        for (const auto& [name, position] : target_routes_) {
            if (name == target) return position;
        }
        target_routes_.emplace_back(target, emitter_.resolve_route(target));
        return target_routes_.back().second;
    }

    bool emit(std::optional<std::size_t> route_position) {
        if (!route_position) return false;
        OutputRoute& route = routes_[*route_position];
        if (route.firstobs || route.obs) {
            // An option out of range fails in the interpreter's words.
            if ((route.firstobs && *route.firstobs < 1) || (route.obs && *route.obs < 0)) return false;
            if (!runtime::within_output_window(++route.offered, route.firstobs.value_or(1), route.obs)) return true;
        }
        std::vector<output::OutputColumn>& columns = route.collector->columns();
        for (const std::size_t i : route.row_columns) {
            if (!frame_->append_to(route.bound_slots[i], columns[i].values)) return false;
        }
        if (!route.gathered_columns.empty()) route.pending_rows.push_back(frame_->local_row());
        route.collector->count_row();
        return true;
    }

    // Appends the cells of the rows output since the last flush to the gathered columns; every
    // column then holds the same rows in the same order as if each had taken its value per row.
    bool flush_gathered() {
        for (OutputRoute& route : routes_) {
            if (route.pending_rows.empty()) continue;
            std::vector<output::OutputColumn>& columns = route.collector->columns();
            const std::span<const std::size_t> rows = route.pending_rows;
            // Rows output one after another (every row, or long stretches of them) go in as windows of
            // the input columns; scattered rows one by one.
            collect_runs(rows, route.pending_runs);
            const bool in_runs = rows.size() >= kRowsPerRunForWindows * route.pending_runs.size();
            for (const std::size_t i : route.gathered_columns) {
                output::CollectedColumn& column = columns[i].values;
                const std::size_t slot = route.bound_slots[i];
                if (!in_runs) {
                    if (!frame_->append_cells(slot, rows, column)) return false;
                    continue;
                }
                for (const RowRun& run : route.pending_runs) {
                    if (!frame_->append_cell_range(slot, run.first, run.count, column)) return false;
                }
            }
            route.pending_rows.clear();
        }
        return true;
    }

    void add_automatic(AutomaticValue::Kind kind, std::string_view written, std::size_t by_index = 0) {
        AutomaticValue value{kind, normalized(written), by_index, std::nullopt};
        value.slot = names_.find(value.normalized);
        automatic_names_.insert(value.normalized);
        automatic_.push_back(std::move(value));
    }

    Status compile_automatic_values() {
        const runtime::ProgramFacts& facts = program_.facts;
        using Kind = AutomaticValue::Kind;
        add_automatic(Kind::RowNumber, "_N_");
        add_automatic(Kind::Error, "_ERROR_");
        for (const std::string& in_var : facts.in_vars) add_automatic(Kind::InFlag, in_var);
        for (const auto& [lower_dataset, variable] : facts.in_var_by_lower_name) {
            own_in_flags_.emplace_back(lower_dataset, normalized(variable));
        }
        if (facts.indsname_var) add_automatic(Kind::DatasetName, *facts.indsname_var);
        if (facts.end_var) {
            add_automatic(Kind::AtEnd, *facts.end_var);
            end_name_ = true;
        }
        for (std::size_t i = 0; i < facts.by.size(); ++i) {
            add_automatic(Kind::First, "first." + facts.by[i]->name.written, i);
            add_automatic(Kind::Last, "last." + facts.by[i]->name.written, i);
        }
        for (const AutomaticValue& value : automatic_) {
            if (value.normalized.empty()) return not_covered("a blank automatic name");
            if (!value.slot) continue;
            const bool is_flag = value.kind == Kind::First || value.kind == Kind::Last;
            (is_flag ? read_by_flags_ : read_automatic_).push_back(value);
        }
        return {};
    }

    // The values set before the BY flags are known, or (`by_flags`) the BY flags; only names the
    // program reads have a slot. Values are replaced in place: no value is built per row.
    void set_automatic_values(std::uint64_t row_number, std::uint64_t all_rows, std::string_view own_flag,
                              const std::string& dataset, bool by_flags = false) {
        using Kind = AutomaticValue::Kind;
        SlotFrame& frame = *frame_;
        for (const AutomaticValue& value : by_flags ? read_by_flags_ : read_automatic_) {
            ScalarValue& held = frame.slot(*value.slot).value;
            switch (value.kind) {
                case Kind::RowNumber: held.set_number(static_cast<double>(row_number)); break;
                case Kind::Error: held.set_number(0.0); break;
                // Every IN= flag is false but the one of the dataset being read.
                case Kind::InFlag: held.set_boolean(own_flag == value.normalized); break;
                case Kind::DatasetName: held.set_text(dataset); break;
                case Kind::AtEnd: held.set_boolean(all_rows != 0 && all_rows == row_number); break;
                case Kind::First: held.set_boolean(by_[value.by_index].first); break;
                case Kind::Last: held.set_boolean(by_[value.by_index].last); break;
            }
        }
    }

    // Where each name lies for this source, found through the same logical row the interpreter builds.
    Status bind_source(const runtime::LoadedSource& source, const sources::RegistryPtr& registry) {
        auto view = row_view::build_logical_row_schema_view(registry, source.cursor);
        if (!view) return fail(std::move(view.error()));
        for (const std::string& column : program_.mutable_columns) {
            if (auto ensured = view->ensure_owned_column(NameRef::from_written(column)); !ensured) {
                return fail(ensured.error().message());
            }
        }
        const std::optional<sources::SourceId> source_id = source.cursor->source_id();
        if (!source_id) return not_covered("an unregistered source");
        for (const row_view::LogicalColumn& column : view->columns()) {
            const auto* binding = std::get_if<row_view::SourceBinding>(&column.binding);
            // A neighbouring row of a BY group is refused when any of its cells is missing.
            if (binding != nullptr && !by_.empty() && !source.cursor->view().slot_in_every_batch(binding->slot)) {
                return not_covered("batches that lack a column");
            }
        }
        SlotFrame& frame = *frame_;
        for (std::size_t index = 0; index < names_.size(); ++index) {
            const std::string& name = names_.names()[index];
            Slot& slot = frame.slot(index);
            slot.written = false;
            if (automatic_names_.contains(name)) {
                slot.kind = SlotKind::Automatic;
                continue;
            }
            const std::optional<std::size_t> position = view->column_position(name);
            if (!position) {
                slot.kind = SlotKind::Unresolved;
                continue;
            }
            const row_view::ColumnBinding& binding = view->columns()[*position].binding;
            if (const auto* cell = std::get_if<row_view::SourceBinding>(&binding)) {
                if (cell->source_id != *source_id) return not_covered("a column of another source");
                slot.kind = SlotKind::Source;
                slot.source_slot = cell->slot;
            } else if (const auto* owned = std::get_if<row_view::OwnedBinding>(&binding); owned && owned->binding_name == name) {
                slot.kind = SlotKind::Owned;
            } else {
                return not_covered("a renamed or maintained column");
            }
        }
        for (const std::size_t written : written_slots_) {
            const SlotKind kind = frame.slot(written).kind;
            if (kind != SlotKind::Source && kind != SlotKind::Owned) return not_covered("a store into a maintained name");
        }
        for (ByVariable& by : by_) {
            if (frame.slot(by.slot).kind != SlotKind::Source) return not_covered("a BY variable that is no input column");
            by.first_follows_last = std::none_of(retained_.begin(), retained_.end(),
                                                 [&](const RetainedName& retained) { return retained.slot == by.slot; });
        }
        // Even a blank input column name must not give the missing slot a value.
        frame.slot(missing_slot_).kind = SlotKind::Unresolved;
        return bind_routes(*view);
    }

    // An output column reads its name as the projected row would: a maintained value first, then a
    // column the lists leave visible, else nothing. A renamed column carries the value the program
    // wrote under its old name, else one written under its new name; a new name that is no column of
    // the row has nothing written under it, so the old name's value is the column's (a rename onto a
    // name the row has stays with the interpreter).
    Status bind_routes(const row_view::LogicalRowView& view) {
        const SlotFrame& frame = *frame_;
        for (OutputRoute& route : routes_) {
            if (auto bound = bind_route(route, view); !bound) return bound;
            route.gathered_columns.clear();
            route.row_columns.clear();
            for (std::size_t i = 0; i < route.bound_slots.size(); ++i) {
                const std::size_t slot = route.bound_slots[i];
                const bool gathered = frame.slot(slot).kind == SlotKind::Source &&
                                      std::find(written_slots_.begin(), written_slots_.end(), slot) == written_slots_.end();
                (gathered ? route.gathered_columns : route.row_columns).push_back(i);
            }
        }
        return {};
    }

    Status bind_route(OutputRoute& route, const row_view::LogicalRowView& view) {
        const output::ProjectionLists& program = emitter_.program_lists();
        route.bound_slots = route.column_slots;
        if (program.empty() && route.lists->empty()) return {};
        if (auto projected = output::project_output_view(view, program, *route.lists); !projected) {
            return fail(std::move(projected.error()));
        }
        // The row's columns through each projection, with the name the program knows each value by.
        std::vector<row_view::LogicalColumn> columns = view.columns();
        std::vector<std::string> origins;
        for (const row_view::LogicalColumn& column : columns) origins.push_back(normalized(column.name));
        for (const output::ProjectionLists* lists : {&program, route.lists}) {
            if (lists->empty()) continue;
            std::vector<row_view::LogicalColumn> next;
            std::vector<std::string> next_origins;
            for (auto& [old_name, new_name] : output::kept_column_names(columns, *lists)) {
                const std::string old_normalized = normalized(old_name);
                const std::string new_normalized = normalized(new_name);
                const auto position = static_cast<std::size_t>(
                    std::find_if(columns.begin(), columns.end(),
                                 [&](const row_view::LogicalColumn& c) { return normalized(c.name) == old_normalized; }) -
                    columns.begin());
                if (position == columns.size()) return not_covered("a projection it cannot follow");
                if (new_normalized != old_normalized &&
                    std::any_of(columns.begin(), columns.end(),
                                [&](const row_view::LogicalColumn& c) { return normalized(c.name) == new_normalized; })) {
                    return not_covered("a RENAME onto a name the row has");
                }
                next.push_back(row_view::LogicalColumn{std::move(new_name), columns[position].binding});
                next_origins.push_back(origins[position]);
            }
            columns = std::move(next);
            origins = std::move(next_origins);
        }
        for (std::size_t i = 0; i < route.bound_slots.size(); ++i) {
            const std::string& name = names_.names()[route.column_slots[i]];
            if (automatic_names_.contains(name)) continue;
            const auto visible = std::find_if(columns.begin(), columns.end(),
                                              [&](const row_view::LogicalColumn& c) { return normalized(c.name) == name; });
            if (visible == columns.end()) {
                route.bound_slots[i] = missing_slot_;
                continue;
            }
            const std::string& origin = origins[static_cast<std::size_t>(visible - columns.begin())];
            const std::optional<std::size_t> origin_slot = names_.find(origin);
            if (!origin_slot) return not_covered("a RENAME of a name the program does not know");
            route.bound_slots[i] = *origin_slot;
        }
        return {};
    }

    std::string_view own_in_flag(const std::string& lower_dataset) const {
        for (const auto& [dataset, flag] : own_in_flags_) {
            if (dataset == lower_dataset) return flag;
        }
        return {};
    }

    bool restore_retained() {
        SlotFrame& frame = *frame_;
        for (const RetainedName& retained : retained_) {
            const ScalarValue* current = frame.read(retained.slot);
            if (current == nullptr) return false;
            if (!current->is_null() || !retained.saved) continue;
            frame.store(retained.slot, *retained.saved);
        }
        return true;
    }

    bool save_retained() {
        SlotFrame& frame = *frame_;
        for (RetainedName& retained : retained_) {
            const ScalarValue* current = frame.read(retained.slot);
            if (current == nullptr) return false;
            retained.saved = *current;
        }
        return true;
    }

    bool set_by_flags(std::size_t row, std::size_t row_count) {
        SlotFrame& frame = *frame_;
        for (ByVariable& by : by_) {
            const ScalarValue* current = frame.read(by.slot);
            if (current == nullptr) return false;
            const bool last_of_previous = by.last;
            by.first = true;
            if (row > 0 && by.first_follows_last) {
                by.first = last_of_previous;
            } else if (row > 0) {
                const ScalarValue* previous = frame.cell_in_row(by.slot, row - 1);
                if (previous == nullptr) return false;
                const std::optional<bool> same = same_by_value(*current, *previous);
                if (!same) return false;
                by.first = !*same;
            }
            by.last = true;
            if (row + 1 < row_count) {
                const ScalarValue* next = frame.cell_in_row(by.slot, row + 1);
                if (next == nullptr) return false;
                const std::optional<bool> same = same_by_value(*current, *next);
                if (!same) return false;
                by.last = !*same;
            }
        }
        return true;
    }

    const runtime::RowLoopProgram& program_;
    runtime::OutputEmitter& emitter_;
    SlotNames names_;
    CompiledBlock statements_;
    std::optional<CompiledExpression> where_;
    std::vector<RetainedName> retained_;
    std::vector<ByVariable> by_;
    std::vector<AutomaticValue> automatic_;
    std::vector<AutomaticValue> read_automatic_;  // those the program reads, set at the start of a row
    std::vector<AutomaticValue> read_by_flags_;   // FIRST. and LAST. names the program reads
    std::unordered_set<std::string> automatic_names_;
    // Lower-case dataset name to the normalised name of its IN= flag.
    std::vector<std::pair<std::string, std::string>> own_in_flags_;
    bool end_name_ = false;
    std::vector<std::size_t> written_slots_;
    std::vector<OutputRoute> routes_;
    std::size_t missing_slot_ = 0;
    std::optional<std::size_t> default_route_;
    std::vector<std::pair<std::string, std::optional<std::size_t>>> target_routes_;
    std::optional<SlotFrame> frame_;
    functions::RegexCache regex_cache_;
};

}  // namespace

Status run_compiled_row_loop(const runtime::RowLoopProgram& program, std::span<const runtime::LoadedSource> sources,
                             const sources::RegistryPtr& registry, runtime::OutputEmitter& emitter) {
    CompiledRowLoop loop(program, emitter);
    if (auto compiled = loop.compile(); !compiled) return compiled;
    return loop.run(sources, registry);
}

}  // namespace vantrel::compiled
