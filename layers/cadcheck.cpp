// The online cadastre as the project's cadastre check uses it: a layer whose
// fetches run on a few worker threads, each request with its own connection,
// so that the boxes the check will need next are under way while it reads the
// current one. Only the network waits off the GUI thread; the answers are read
// into parcels on it, in the order the check asks for them. While it waits the
// GUI thread lets events through, so the window stays live and the progress
// window's Esc or close stops every request at once.
#include "layers/cadonline.h"

#include "foundation/cp1251.h"
#include "foundation/operation.h"
#include "foundation/pump.h"
#include "mapdoc/document/afile.h"
#include "project/checks/propertychecks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{

struct tfetchjob {
    tfloatrect box;
    tcadwmsrequest request;
    tcadwmsanswers answers;
    std::string error;
    bool ok = false;
    bool done = false;
    // Set when the walk no longer expects the box: the request stops.
    std::atomic<bool> dropped{false};
};

class tfetchpool
{
  public:
    tfetchpool(int32_t workers, net::Options options) : options_(std::move(options))
    {
        for (int32_t i = 0; i < workers; ++i)
            threads_.emplace_back([this] { run(); });
    }
    ~tfetchpool()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cancelled_ = true;
        wake_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    tfetchpool(const tfetchpool &) = delete;
    tfetchpool &operator=(const tfetchpool &) = delete;

    void submit(const std::shared_ptr<tfetchjob> &job, bool first)
    {
        {
            const std::lock_guard lock(mutex_);
            if (first)
                queue_.push_front(job);
            else
                queue_.push_back(job);
        }
        wake_.notify_one();
    }

    // Until the job is done, letting events through; false when the running
    // operation was stopped meanwhile, which stops every request.
    bool wait(tfetchjob &job)
    {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (done_.wait_for(lock, 20ms, [&] { return job.done; }))
                    return true;
            }
            pumpmessages();
            if (const toperation *operation = runningoperation(); operation && operation->aborted()) {
                cancelled_ = true;
                return false;
            }
        }
    }

  private:
    void run()
    {
        for (;;) {
            std::shared_ptr<tfetchjob> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            tcadwmsanswers answers;
            std::string error;
            bool ok = false;
            if (!job->dropped && !cancelled_) {
                net::Options options = options_;
                options.cancelled = [this, job] { return cancelled_.load() || job->dropped.load(); };
                ok = cadwmsanswer(job->request, options, answers, error);
            }
            {
                const std::lock_guard lock(mutex_);
                job->answers = std::move(answers);
                job->error = std::move(error);
                job->ok = ok;
                job->done = true;
            }
            done_.notify_all();
        }
    }

    net::Options options_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::shared_ptr<tfetchjob>> queue_;
    bool stopping_ = false;
    std::atomic<bool> cancelled_{false};
};

class tchecklayer : public tcadastrelayer
{
  public:
    explicit tchecklayer(tafile &map) : map_(map), layer_(&map), wasbuildings_(cadcontext().buildings)
    {
        // The check needs only the parcels.
        cadcontext().buildings = false;
        const int32_t workers = cadcontext().workers;
        if (workers > 0)
            pool_ = std::make_unique<tfetchpool>(workers, cadcontext().request);
        ahead_ = size_t(std::max(workers, 0)) * 2;
    }
    ~tchecklayer() override
    {
        for (auto &job : expected_)
            job.second->dropped = true;
        pool_.reset();
        cadcontext().buildings = wasbuildings_;
    }

    void clear() override
    {
        layer_.clear();
        decoded_.clear();
    }

    void expect(const std::vector<tfloatrect> &boxes, int32_t width, int32_t height) override
    {
        if (!pool_)
            return;
        // Jobs of boxes still expected are kept, in the new order; the rest stop.
        std::vector<std::pair<tfloatrect, std::shared_ptr<tfetchjob>>> kept;
        for (const tfloatrect &box : boxes) {
            std::shared_ptr<tfetchjob> job;
            for (auto &entry : expected_)
                if (entry.second && entry.first.equals(box)) {
                    job = std::move(entry.second);
                    break;
                }
            kept.emplace_back(box, std::move(job));
        }
        for (auto &entry : expected_)
            if (entry.second)
                entry.second->dropped = true;
        expected_ = std::move(kept);
        width_ = width;
        height_ = height;
        topup();
    }

    bool fetch(const tfloatrect &box, int32_t width, int32_t height, std::string &error) override
    {
        clear();
        std::shared_ptr<tfetchjob> job;
        if (pool_) {
            // The boxes expected before this one were passed by.
            size_t at = 0;
            while (at < expected_.size() && !expected_[at].first.equals(box))
                ++at;
            if (at < expected_.size() && width == width_ && height == height_) {
                for (size_t i = 0; i < at; ++i)
                    if (expected_[i].second)
                        expected_[i].second->dropped = true;
                job = std::move(expected_[at].second);
                expected_.erase(expected_.begin(), expected_.begin() + std::ptrdiff_t(at) + 1);
            }
            if (!job) {
                job = makejob(box, width, height, error);
                if (!job)
                    return false;
                pool_->submit(job, true);
            }
            topup();
            if (!pool_->wait(*job)) {
                error.clear();
                return false;
            }
        } else {
            job = makejob(box, width, height, error);
            if (!job)
                return false;
            job->ok = cadwmsanswer(job->request, cadcontext().request, job->answers, job->error);
        }
        if (!job->ok) {
            error = job->error;
            return false;
        }
        // The relay's refusal holds no parcels; taking it for an empty box would pass the test.
        if (job->answers.refused) {
            cadcontext().refused = true;
            error = "кадастърът отказа заявката"_w;
            return false;
        }
        if (!cadwmsread(job->request, job->answers, layer_, error))
            return false;
        decoded_.assign(size_t(layer_.parcelrecords.count()), false);
        return true;
    }

    int32_t parcelcount() const override { return layer_.parceloutlines.count(); }

    bool overlaparea(int32_t parcel, tcontour &contour, double minimum, double &area) override
    {
        return layer_.parceloutlines.parcel(parcel)->overlaparea(contour, minimum, area);
    }

    bool parcelattrs(int32_t parcel, tparcelattrs &attrs) override
    {
        const tcadparcel &outline = *layer_.parceloutlines.parcel(parcel);
        for (int32_t i = 0; i < layer_.parcelrecords.count(); ++i) {
            tcadparcel &record = *layer_.parcelrecords.parcel(i);
            if (outline.pointin(record.labelx, record.labely) <= 0)
                continue;
            if (!decoded_[size_t(i)]) {
                record.decodeattrs();
                decoded_[size_t(i)] = true;
            }
            attrs.ekatte = record.ekatte;
            attrs.masiv = record.region;
            attrs.imot = record.property;
            attrs.vs = record.ownership;
            attrs.vt = record.territory;
            attrs.ntp = record.landuse;
            attrs.area = record.area;
            return true;
        }
        return false;
    }

  private:
    std::shared_ptr<tfetchjob> makejob(const tfloatrect &box, int32_t width, int32_t height,
                                       std::string &error)
    {
        auto job = std::make_shared<tfetchjob>();
        job->box = box;
        tdoublerect asked;
        asked.fromfloat(box);
        if (!cadwmsrequests(map_, asked, false, height, width, {}, job->request, error))
            return nullptr;
        return job;
    }

    // Keeps the next few expected boxes under way.
    void topup()
    {
        for (size_t i = 0; i < expected_.size() && i < ahead_; ++i) {
            if (expected_[i].second)
                continue;
            std::string error;
            auto job = makejob(expected_[i].first, width_, height_, error);
            if (!job)
                return; // fetch will tell why
            expected_[i].second = job;
            pool_->submit(job, false);
        }
    }

    tafile &map_;
    tcadwmslayer layer_;
    bool wasbuildings_;
    std::unique_ptr<tfetchpool> pool_;
    size_t ahead_ = 0;
    std::vector<std::pair<tfloatrect, std::shared_ptr<tfetchjob>>> expected_;
    int32_t width_ = 0, height_ = 0;
    // Which records have had their texts turned into codes.
    std::vector<bool> decoded_;
};

class tonlineservice : public tcadastreonline
{
  public:
    std::unique_ptr<tcadastrelayer> newlayer(tafile &map) override
    {
        if (net::hosts().cadparcel.empty())
            return nullptr;
        cadcontext().refused = false;
        return std::make_unique<tchecklayer>(map);
    }
};

} // namespace

void registercadastreonline()
{
    static tonlineservice service;
    setcadastreonline(&service);
}
