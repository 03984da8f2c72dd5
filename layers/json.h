// A small JSON library of our own: a tree of value nodes, a reader of 8-bit
// text and a compact writer, with the string-keyed hash that indexes member
// names and the decimal text of 64-bit integers.
//
// Texts are Windows-1251. Inside the tree string values are UTF-16 code
// units: each byte of the text read becomes the code unit of the same value
// and a \u escape gives its code unit directly; the writer turns code units 32
// to 255 back into single bytes, so that a string read from Windows-1251 text
// is written back byte for byte. ParseStream takes UTF-8 and converts it first.
#pragma once

#include "foundation/objects.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Every failure of the library, with its message.
class TJSONError : public tgeneralerror
{
  public:
    using tgeneralerror::tgeneralerror;
};

// A number text that the decimal conversion refuses (a lone "-", an integer
// beyond 64 bits, a float beyond the range of a double). Not a TJSONError.
class tconverterror : public tgeneralerror
{
  public:
    using tgeneralerror::tgeneralerror;
};

// Kind codes of the nodes, as Kind returns them.
enum : std::uint8_t {
    jsnull = 0,
    jsboolean = 1,
    jsinteger = 2,
    jsfloat = 3,
    jsstring = 4,
    jslist = 5,
    jsobject = 6
};

class TJSONbase;
class TJSONarray;
class TJSONlist;
class TJSONobject;

// The value of a node. A node pointer stands for a list or object held by a
// scalar node; given to SetValue, the node takes it over.
using TJSONvalue = std::variant<std::monostate, bool, std::int64_t, double, std::u16string, TJSONbase *>;

// Callbacks of ForEach (a bound method) and ForEachProc (a plain function):
// the member name, or the index as decimal text in a list; the child; the
// caller's value; a flag that stops the walk when set.
using TJSONforeach = std::function<void(const std::u16string &name, TJSONbase *elem, void *data, bool &stop)>;
using TJSONforeachproc = void (*)(const std::u16string &name, TJSONbase *elem, void *data, bool &stop);

// A scalar node; the base of the containers.
class TJSONbase
{
  public:
    explicit TJSONbase(TJSONarray *parent = nullptr);
    virtual ~TJSONbase();
    TJSONbase(const TJSONbase &) = delete;
    TJSONbase &operator=(const TJSONbase &) = delete;

    virtual TJSONarray *Parent() const { return parent_; }
    virtual std::uint8_t Kind() const { return kind_; }
    virtual TJSONvalue GetValue() const;
    virtual void SetValue(const TJSONvalue &value);
    // The node as compact JSON text.
    virtual std::string Text() const;
    virtual void WriteTo(std::string &out) const;
    // Nodes handed in pass to the container (none stands for a null node); on
    // failure they are freed.
    virtual TJSONbase *GetChild(int index) const;
    virtual void SetChild(int index, std::unique_ptr<TJSONbase> node);
    virtual TJSONbase *GetField(std::u16string_view name) const;
    virtual void SetField(std::u16string_view name, std::unique_ptr<TJSONbase> node);
    virtual std::u16string NameOf(int index) const;
    virtual int Count() const;

  protected:
    TJSONbase(std::uint8_t kind, TJSONarray *parent);

  private:
    friend class TJSONarray;
    friend class jsonparser;
    void releaseheld();

    std::uint8_t kind_ = jsnull;
    TJSONvalue value_;
    TJSONarray *parent_ = nullptr;
};

// The common base of lists and objects: the owned children in order.
class TJSONarray : public TJSONbase
{
  public:
    ~TJSONarray() override;

    TJSONvalue GetValue() const override;
    void SetValue(const TJSONvalue &value) override;
    // Nothing when the index is outside.
    TJSONbase *GetChild(int index) const override;
    void SetChild(int index, std::unique_ptr<TJSONbase> node) override;
    int Count() const override { return static_cast<int>(children_.size()); }

    virtual void Clear() = 0;
    virtual void ForEach(const TJSONforeach &callback, void *data) = 0;
    virtual void ForEachProc(TJSONforeachproc callback, void *data) = 0;

  protected:
    explicit TJSONarray(std::uint8_t kind);
    void adopt(TJSONbase &node) { node.parent_ = this; }

    std::vector<std::unique_ptr<TJSONbase>> children_;
};

class TJSONlist : public TJSONarray
{
  public:
    TJSONlist();

    void WriteTo(std::string &out) const override;
    // Nothing for an empty list; a list has no names otherwise.
    TJSONbase *GetField(std::u16string_view name) const override;
    void SetField(std::u16string_view name, std::unique_ptr<TJSONbase> node) override;
    std::u16string NameOf(int index) const override;
    void Clear() override;
    void ForEach(const TJSONforeach &callback, void *data) override;
    void ForEachProc(TJSONforeachproc callback, void *data) override;

  private:
    friend class jsonparser;
    void append(std::unique_ptr<TJSONbase> node);
};

// String-keyed hash table with a fixed 128 buckets; the values live in slots
// that the derived table keeps.
class THash
{
  public:
    THash();
    virtual ~THash() = default;
    THash(const THash &) = delete;
    THash &operator=(const THash &) = delete;

    // The key's UTF-16 text summed as little-endian 32-bit words.
    static std::uint32_t hashof(std::u16string_view key);

  protected:
    // The value slot of the key, or -1.
    int slotof(std::u16string_view key) const;
    // Adds the key (absent) and returns its new slot.
    int addkey(std::u16string_view key);
    void removeall();

    virtual void setslotcount(int count) = 0;
    virtual void clearvalues() = 0;
    virtual int highestslot() const = 0;

  private:
    struct THashRecord {
        std::uint32_t hash;
        int slot;
        std::u16string key;
    };
    static constexpr int bits_ = 7;
    static constexpr int bucketcount_ = 1 << bits_;
    static constexpr std::uint32_t mask_ = bucketcount_ - 1;
    std::vector<std::vector<THashRecord>> buckets_;
    std::vector<int> freeslots_;
};

class TIntegerHash : public THash
{
  public:
    // The key's value, or -1.
    std::int32_t find(std::u16string_view key) const;
    // Adds the key when absent.
    void set(std::u16string_view key, std::int32_t value);
    void clear();

  protected:
    void setslotcount(int count) override;
    void clearvalues() override;
    int highestslot() const override { return highest_; }

  private:
    std::vector<std::int32_t> values_;
    int highest_ = -1;
};

class TJSONobject : public TJSONarray
{
  public:
    TJSONobject();

    void WriteTo(std::string &out) const override;
    // The member of that name (the later one when named twice), or nothing.
    TJSONbase *GetField(std::u16string_view name) const override;
    // Replaces the member of that name, or appends one.
    void SetField(std::u16string_view name, std::unique_ptr<TJSONbase> node) override;
    std::u16string NameOf(int index) const override;
    void Clear() override;
    void ForEach(const TJSONforeach &callback, void *data) override;
    void ForEachProc(TJSONforeachproc callback, void *data) override;

  private:
    friend class jsonparser;
    void append(std::u16string_view name, std::unique_ptr<TJSONbase> node);

    std::vector<std::u16string> names_;
    TIntegerHash index_;
};

// The top list or object of a text, or nothing for an empty or blank text.
// Raises TJSONError (or tconverterror for a number) with nothing left behind.
std::unique_ptr<TJSONarray> ParseText(std::string_view text);
// The stream from its current position to its end, as UTF-8.
std::unique_ptr<TJSONarray> ParseStream(std::istream &in);

std::string IntToText64(std::int64_t value);

// Between 8-bit text and the code units of the tree: a byte is the code unit of
// the same value and back; a code unit above 255 becomes its Windows-1251 byte,
// or '?' when the code page has none.
std::u16string jsonwiden(std::string_view text);
std::string jsonnarrow(std::u16string_view text);
