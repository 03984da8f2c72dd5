// What the point-like map elements (signs, fraction labels) share: the abort
// flag of the map painting and the per-type bucket the map file keeps them in.
#pragma once

#include <cstddef>

// Raised to stop the map painting under way; the printing variants of the
// elements read it, as they are called without a flag of their own.
bool &paintabort();

// A singly linked list of elements of one type, linked through the elements'
// own next field. New elements go to the head, so the newest comes first: that
// order decides hit-test ties and the numbering of the writers. The bucket
// owns its elements.
template <class T> class tbucket
{
  public:
    tbucket() = default;
    tbucket(const tbucket &) = delete;
    tbucket &operator=(const tbucket &) = delete;
    ~tbucket() { clear(); }

    // Takes the element.
    void pushfront(T *element)
    {
        element->setnext(head_);
        head_ = element;
    }
    // Hands the element back to the caller; false when it is not in the bucket.
    bool unlink(T *element)
    {
        T *prev = nullptr;
        for (T *e = head_; e; prev = e, e = e->next()) {
            if (e != element)
                continue;
            if (prev)
                prev->setnext(e->next());
            else
                head_ = e->next();
            e->setnext(nullptr);
            return true;
        }
        return false;
    }
    void clear()
    {
        while (T *e = head_) {
            head_ = e->next();
            delete e;
        }
    }

    T *head() const { return head_; }
    bool empty() const { return head_ == nullptr; }
    std::size_t count() const
    {
        std::size_t n = 0;
        for (T *e = head_; e; e = e->next())
            ++n;
        return n;
    }

    class iterator
    {
      public:
        explicit iterator(T *e) : e_(e) {}
        T &operator*() const { return *e_; }
        T *operator->() const { return e_; }
        iterator &operator++()
        {
            e_ = e_->next();
            return *this;
        }
        bool operator==(const iterator &) const = default;

      private:
        T *e_;
    };
    iterator begin() const { return iterator(head_); }
    iterator end() const { return iterator(nullptr); }

  private:
    T *head_ = nullptr;
};
