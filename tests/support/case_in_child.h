// A case that needs what only its ctest entry gives the process (a variable read once by the
// process, a frame count of its own, an offscreen driver): in a whole run of the binary, by hand
// or by another entry, it runs again alone in a child process of the binary given just that.
#pragma once
#include <string>
#include <utility>
#include <vector>

// True when this process has every variable of `set` at its value and none of `unset`: the case
// runs here. Otherwise the current case runs alone in a child of this binary with `set` set and
// `unset` removed, its failure (if any) is reported here with the child's output, and false is
// returned: the case's body returns.
bool case_runs_here(const std::vector<std::pair<std::string, std::string>>& set,
                    const std::vector<std::string>& unset = {});

// A case that checks what a process does once (a line said once, a slot made once, a binding
// that stays): it runs in a fresh child of this binary started for it alone, as case_runs_here
// does, so that an earlier case or an earlier repetition cannot have done it already. True in
// that child: the case runs here; false elsewhere, once the child's result is reported. The
// child is given `set` and `unset` as case_runs_here gives them: a case that needs a variable of
// its entry and a fresh process (a frame the variable numbers from the process's start) has both.
bool case_runs_fresh(const std::vector<std::pair<std::string, std::string>>& set = {},
                     const std::vector<std::string>& unset = {});
