// The disc worker thread and its job queue: one mutex and one condition serve both directions
// (a submission wakes the worker, a completion wakes every waiter).
#include "platform/disc/disc_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/os/clock.h"
#include "platform/os/files.h"

// The submitter fills the request fields before the job is linked. After that, `next`, `result`
// and `done` change only under the mutex, and the buffer belongs to the worker until `done` is
// set.
struct QzIoJob {
  FILE* file;
  uint64_t offset;
  unsigned char* buffer;
  uint64_t size;
  QzIoJob* next;
  int32_t result;
  int32_t done;
};

namespace {

int sState = 0;  // 0 not started, 1 running, -1 failed to start
// Made once and never destroyed: the detached worker may still wait on them at process exit.
std::mutex* sMutex = nullptr;
std::condition_variable* sCond = nullptr;
pthread_t sThread;
QzIoJob* sHead = nullptr;
QzIoJob* sTail = nullptr;
uint64_t sQueued = 0, sReady = 0, sWaitNs = 0;

// Unset or empty leaves the worker on; "0" and "00" both switch it off.
bool worker_switched_on() {
  static const bool on = [] {
    const char* v = getenv("QZPC_IO_WORKER");
    return !(v && v[0] == '0');
  }();
  return on;
}

void* io_main(void*) {
  qz_os_thread_float_defaults();
  pthread_setname_np(pthread_self(), "qz disc io");
  std::unique_lock<std::mutex> lock(*sMutex);
  while (true) {
    // The queue is checked again after each wake, because completions signal the same condition
    // and wakes can be spurious.
    if (!sHead) {
      sCond->wait(lock);
      continue;
    }
    QzIoJob* job = sHead;
    sHead = job->next;
    // A stale tail would make the next submission append to a job already taken, and the worker
    // would never find it.
    if (!sHead) sTail = nullptr;
    // Unlocked during the read so that the main thread can submit and collect meanwhile. The job
    // cannot be freed yet, since waiters hold out for `done`.
    lock.unlock();
    const int r = qz_os_pread(job->file, job->buffer, job->size, job->offset);
    lock.lock();
    job->result = r == 0 ? 0 : -1;
    // Once the lock is released after this, the waiter may free the job, so the loop does not
    // touch it again.
    job->done = 1;
    sCond->notify_all();
  }
  return nullptr;
}

bool start() {
  if (sState == 1) return true;
  if (sState < 0) return false;
  sMutex = new (std::nothrow) std::mutex;
  sCond = new (std::nothrow) std::condition_variable;
  pthread_attr_t attr;
  bool ok = sMutex && sCond && pthread_attr_init(&attr) == 0;
  if (ok) {
    ok = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
         pthread_create(&sThread, &attr, io_main, nullptr) == 0;
    pthread_attr_destroy(&attr);
  }
  // Creating the thread is the last step, so on failure no thread can be using the mutex or
  // condition.
  if (!ok) {
    delete sMutex;
    delete sCond;
    sMutex = nullptr;
    sCond = nullptr;
    sState = -1;
    return false;
  }
  sState = 1;
  return true;
}

int wait_job(QzIoJob* job, bool measure) {
  std::unique_lock<std::mutex> lock(*sMutex);
  if (job->done) {
    sReady += measure ? 1 : 0;
  } else {
    const uint64_t t0 = qz_os_now_ns();
    sCond->wait(lock, [job] { return job->done != 0; });
    if (measure) sWaitNs += qz_os_now_ns() - t0;
  }
  return job->result;
}

void free_job(QzIoJob* job) {
  free(job->buffer);
  delete job;
}

}  // namespace

int qz_io_available(FILE* file) {
  if (!file || !worker_switched_on()) return 0;
  return qz_os_pread(file, nullptr, 0, 0) == 0 ? 1 : 0;
}

QzIoJob* qz_io_submit(FILE* file, uint64_t offset, uint64_t size) {
  // start() is tested last, so a refused size does not launch the thread.
  if (size == 0 || size > SIZE_MAX || !start()) return nullptr;
  auto* job = new (std::nothrow) QzIoJob{};
  if (!job) return nullptr;
  job->buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
  if (!job->buffer) {
    delete job;
    return nullptr;
  }
  job->file = file;
  job->offset = offset;
  job->size = size;
  job->result = -1;
  std::lock_guard<std::mutex> lock(*sMutex);
  if (sTail) sTail->next = job;
  else sHead = job;
  sTail = job;
  ++sQueued;
  sCond->notify_all();
  return job;
}

int qz_io_finish(QzIoJob* job, void* destination) {
  if (!job) return -1;
  // Waits even when `destination` is null; the job is then freed and the answer is -1.
  int r = wait_job(job, true);
  if (r == 0) {
    if (destination) memcpy(destination, job->buffer, static_cast<size_t>(job->size));
    else r = -1;
  }
  free_job(job);
  return r;
}

void qz_io_free(QzIoJob* job) {
  if (!job) return;
  // Freeing earlier would let the worker write into released memory. This wait is left out of the
  // counters.
  wait_job(job, false);
  free_job(job);
}

void qz_io_counters(uint64_t* queued, uint64_t* ready, uint64_t* wait_ns) {
  uint64_t q = 0, r = 0, w = 0;
  // Before the first successful start there is no mutex and nothing to count, so zeros are given.
  if (sMutex) {
    std::lock_guard<std::mutex> lock(*sMutex);
    q = sQueued;
    r = sReady;
    w = sWaitNs;
  }
  if (queued) *queued = q;
  if (ready) *ready = r;
  if (wait_ns) *wait_ns = w;
}
