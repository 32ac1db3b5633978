#pragma once

// Where every test seam says how it is put back, so that no seam can be left out of the reset
// that ends a test: a seam is a Seam<T> (seam.h), which registers itself when it is made. A
// test's guard (tests/test_support_core.h), a fuzz target or a benchmark calls ResetAll; the test
// programs check after every test that no seam was left set.
#include <string>
#include <vector>

namespace varnel::seam_registry {

class Entry {
public:
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    const char* Name() const { return name_; }
    // Back to the program's own value.
    virtual void Reset() = 0;
    // Set by a test since the last Reset.
    virtual bool Changed() const = 0;

protected:
    explicit Entry(const char* name); // registers
    ~Entry() = default;

private:
    const char* name_;
};

// Every seam the program holds, in no set order.
const std::vector<Entry*>& Seams();
// Puts every registered seam back as the program runs without tests.
void ResetAll();
// The names of the seams set since they were last put back.
std::vector<std::string> LeftSet();

} // namespace varnel::seam_registry
