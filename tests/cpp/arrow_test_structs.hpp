#pragma once
// Hand-built ArrowSchema and ArrowArray structures for tests: the test owns every byte, so fields can
// be set to malformed values, and a release counter shows how often a consumer released the root.

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "arrow/abi.hpp"

namespace vantrel::arrow::testing {

// A schema node with its strings and children; `raw` points into this object, so keep it in place.
struct HandSchema {
    std::string format;
    std::string name;
    std::string metadata;  // already encoded; empty means none
    std::vector<std::unique_ptr<HandSchema>> children;
    std::unique_ptr<HandSchema> dictionary;
    std::vector<ArrowSchema*> child_pointers;
    ArrowSchema raw{};

    HandSchema(std::string format_, std::string name_ = "", bool nullable = true)
        : format(std::move(format_)), name(std::move(name_)) {
        raw.flags = nullable ? ARROW_FLAG_NULLABLE : 0;
    }
    HandSchema& add(std::unique_ptr<HandSchema> child) {
        children.push_back(std::move(child));
        return *this;
    }
    // Points the raw structure at the current strings and children (call after the last change).
    ArrowSchema& finish() {
        raw.format = format.c_str();
        raw.name = name.c_str();
        raw.metadata = metadata.empty() ? nullptr : metadata.data();
        child_pointers.clear();
        for (auto& child : children) {
            child_pointers.push_back(&child->finish());
        }
        raw.n_children = static_cast<std::int64_t>(children.size());
        raw.children = child_pointers.empty() ? nullptr : child_pointers.data();
        raw.dictionary = dictionary ? &dictionary->finish() : nullptr;
        raw.release = [](ArrowSchema* schema) { schema->release = nullptr; };
        return raw;
    }
};

inline std::unique_ptr<HandSchema> schema_node(std::string format, std::string name = "", bool nullable = true) {
    return std::make_unique<HandSchema>(std::move(format), std::move(name), nullable);
}

// Encodes metadata pairs in the C data interface's binary form.
inline std::string encode_metadata(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    auto put = [&out](std::int32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(static_cast<std::int32_t>(pairs.size()));
    for (const auto& [key, value] : pairs) {
        put(static_cast<std::int32_t>(key.size()));
        out += key;
        put(static_cast<std::int32_t>(value.size()));
        out += value;
    }
    return out;
}

// An array node whose buffers are test-owned byte vectors. Only the root's release is counted; the
// root's release marks every node released, as a producer's would.
struct HandArray {
    std::deque<std::vector<std::uint8_t>> storage;
    std::vector<const void*> buffer_pointers;
    std::vector<std::unique_ptr<HandArray>> children;
    std::vector<ArrowArray*> child_pointers;
    std::unique_ptr<HandArray> dictionary;
    ArrowArray raw{};
    int* release_count = nullptr;

    HandArray(std::int64_t length, std::int64_t null_count = 0, std::int64_t offset = 0) {
        raw.length = length;
        raw.null_count = null_count;
        raw.offset = offset;
    }
    template <class T>
    HandArray& buffer(const std::vector<T>& values) {
        auto& bytes = storage.emplace_back(values.size() * sizeof(T));
        if (!bytes.empty()) {
            std::memcpy(bytes.data(), values.data(), bytes.size());
        }
        buffer_pointers.push_back(bytes.data());
        return *this;
    }
    HandArray& bytes(const std::string& text) {
        auto& bytes = storage.emplace_back(text.begin(), text.end());
        buffer_pointers.push_back(bytes.empty() ? static_cast<const void*>(&storage) : bytes.data());
        return *this;
    }
    HandArray& null_buffer() {
        buffer_pointers.push_back(nullptr);
        return *this;
    }
    HandArray& add(std::unique_ptr<HandArray> child) {
        children.push_back(std::move(child));
        return *this;
    }
    ArrowArray& finish(int* counter = nullptr) {
        release_count = counter;
        raw.n_buffers = static_cast<std::int64_t>(buffer_pointers.size());
        raw.buffers = buffer_pointers.empty() ? nullptr : buffer_pointers.data();
        child_pointers.clear();
        for (auto& child : children) {
            child_pointers.push_back(&child->finish());
        }
        raw.n_children = static_cast<std::int64_t>(children.size());
        raw.children = child_pointers.empty() ? nullptr : child_pointers.data();
        raw.dictionary = dictionary ? &dictionary->finish() : nullptr;
        raw.private_data = this;
        raw.release = [](ArrowArray* array) {
            auto* self = static_cast<HandArray*>(array->private_data);
            if (self->release_count != nullptr) {
                ++*self->release_count;
            }
            for (auto& child : self->children) {
                child->raw.release = nullptr;
            }
            if (self->dictionary) {
                self->dictionary->raw.release = nullptr;
            }
            array->release = nullptr;
        };
        return raw;
    }
};

inline std::unique_ptr<HandArray> array_node(std::int64_t length, std::int64_t null_count = 0, std::int64_t offset = 0) {
    return std::make_unique<HandArray>(length, null_count, offset);
}

// Validity bitmap bytes from per-element flags.
inline std::vector<std::uint8_t> bitmap(const std::vector<bool>& valid) {
    std::vector<std::uint8_t> bits((valid.size() + 7) / 8, 0);
    for (size_t i = 0; i < valid.size(); ++i) {
        if (valid[i]) {
            bits[i / 8] |= std::uint8_t(1u << (i % 8));
        }
    }
    return bits;
}

}  // namespace vantrel::arrow::testing
