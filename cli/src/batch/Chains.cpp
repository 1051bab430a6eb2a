/*
 * Groups jobs by the texture they make and deals the groups out to threads. Chains keeps walk
 * order within a group, and Dispatcher files each chain under the folder of its first job, then
 * takes from the open folders in turn under a lock.
 */
#include "batch/Chains.h"

#include <algorithm>
#include <map>
#include <string>

#include "batch/Names.h"
#include "batch/Walk.h"

namespace pelmor::cli {

std::vector<std::vector<size_t>> Chains(const std::vector<Job>& jobs) {
  std::map<std::string, size_t> chainOf;
  std::vector<std::vector<size_t>> chains;
  for (size_t i = 0; i < jobs.size(); ++i) {
    std::string key = PathKey(jobs[i].entry.texture);
    if (jobs[i].entry.folderError) key.assign(1, '\n').append(std::to_string(i));  // a chain of its own
    const auto [it, added] = chainOf.emplace(key, chains.size());
    if (added) chains.emplace_back();
    chains[it->second].push_back(i);
  }
  return chains;
}

Dispatcher::Dispatcher(const std::vector<Job>& jobs, const std::vector<std::vector<size_t>>& chains, size_t open)
    : open_(std::max<size_t>(open, 1)) {
  std::map<std::string, size_t> folderIndex;
  for (size_t c = 0; c < chains.size(); ++c) {
    const auto [it, added] = folderIndex.emplace(FolderOf(jobs[chains[c].front()].entry.path), folders_.size());
    if (added) folders_.emplace_back();
    folders_[it->second].push_back(c);
  }
  next_.assign(folders_.size(), 0);
}

bool Dispatcher::Take(size_t& chain) {
  std::lock_guard lock(mutex_);
  while (active_.size() < open_ && opened_ < folders_.size()) active_.push_back(opened_++);
  if (active_.empty()) return false;
  const size_t f = active_.front();
  active_.erase(active_.begin());
  // With open 2 and folders holding chains {0, 1}, {2} and {3}, the calls give 0, 2, 1, 3: the
  // third folder opens once the second is used up.
  chain = folders_[f][next_[f]++];
  if (next_[f] < folders_[f].size()) active_.push_back(f);
  return true;
}

}  // namespace pelmor::cli
