/*
 * Carries typed texts between line edits and the current record of a table. load fills the edits
 * from the stored values, collect hands over those the user modified, set keeps a text that
 * differs from the record, and post writes the kept texts in one edit of the record. The pending
 * texts are keyed by field alone, not by record, so they have to be posted or discarded before the
 * table moves to another row.
 */
#include "forest/ui/rowedit.h"

#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "platform/db/dbf.h"

#include <QLineEdit>

#include <exception>

namespace
{

bool isnumber(const db::Table &t, int field)
{
    const db::FieldType type = t.fields()[size_t(field)].type;
    return type == db::FieldType::Numeric || type == db::FieldType::Float;
}

} // namespace

int ttablerecord::fieldcount() const
{
    // An empty table has no current record to read, so it reports no fields.
    return t_.empty() ? 0 : int(t_.fields().size());
}

tfieldvalue ttablerecord::fieldvalue(int index) const
{
    // Null travels as the empty alternative, which setfieldvalue turns back into a cleared field;
    // a null number thus does not become 0.
    if (t_.isnull(index))
        return {};
    switch (t_.fields()[size_t(index)].type) {
    case db::FieldType::Numeric:
    case db::FieldType::Float:
        return t_.asfloat(index);
    case db::FieldType::Logical:
        return t_.asboolean(index);
    default:
        return t_.asstring(index);
    }
}

void ttablerecord::setfieldvalue(int index, const tfieldvalue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        t_.clear(index);
    else if (const auto *s = std::get_if<std::string>(&value))
        t_.setstring(index, *s);
    else if (const auto *d = std::get_if<double>(&value))
        t_.setfloat(index, *d);
    else if (const auto *i = std::get_if<int64_t>(&value))
        t_.setinteger(index, *i);
    else if (const auto *b = std::get_if<bool>(&value))
        t_.setboolean(index, *b);
}

void ttablerecord::edit()
{
    t_.edit();
}

void ttablerecord::post()
{
    t_.post();
}

void trowedit::settable(db::Table *table)
{
    table_ = table;
    pending_.clear();
}

std::string trowedit::stored(std::string_view field) const
{
    if (!table_ || table_->empty())
        return {};
    const int f = table_->findfield(field);
    if (f < 0 || table_->isnull(f))
        return {};
    std::string text = table_->asstring(f);
    return isnumber(*table_, f) ? trimspaces(text) : text;
}

std::string trowedit::text(std::string_view field) const
{
    const auto it = pending_.find(field);
    return it != pending_.end() ? it->second : stored(field);
}

bool trowedit::fits(std::string_view field, std::string_view text, std::string &message) const
{
    // A table already being edited is refused as well: the trial ends with cancel, which would
    // throw away that edit.
    if (!table_ || table_->empty() || table_->findfield(field) < 0 ||
        table_->state() != db::Table::State::browse) {
        message = std::string("Няма текущ запис"_w);
        return false;
    }
    const int f = table_->fieldindex(field);
    try {
        table_->edit();
    } catch (const std::exception &e) {
        message = e.what();
        return false;
    }
    bool fit = true;
    try {
        // The field itself is the judge: an exception from setstring is the refusal, and its text
        // becomes the message.
        table_->setstring(f, isnumber(*table_, f) ? trimspaces(text) : std::string(text));
    } catch (const std::exception &e) {
        message = e.what();
        fit = false;
    }
    // Only tried: the record is left as it was.
    table_->cancel();
    return fit;
}

void trowedit::set(std::string_view field, std::string text)
{
    if (!table_ || table_->findfield(field) < 0)
        return;
    const int f = table_->findfield(field);
    // Numbers are compared as the field would store them: " 5" is 5.
    const bool same =
        isnumber(*table_, f) ? trimspaces(text) == stored(field) : trimright(text) == stored(field);
    if (same)
        pending_.erase(std::string(field));
    else
        pending_[std::string(field)] = std::move(text);
}

bool trowedit::post(std::string &message)
{
    if (pending_.empty())
        return true;
    // The changes are taken out first, so they are gone whether the post succeeds or fails. The
    // clear is needed because a moved-from map is not guaranteed to be empty.
    auto changes = std::move(pending_);
    pending_.clear();
    if (!table_ || table_->empty()) {
        message = std::string("Няма текущ запис"_w);
        return false;
    }
    try {
        table_->edit();
        try {
            for (const auto &[field, text] : changes)
                table_->setstring(field,
                                  isnumber(*table_, table_->fieldindex(field)) ? trimspaces(text) : text);
            table_->post();
        } catch (...) {
            // Leaves edit state before the outer handler builds the message. If edit() itself
            // throws, this inner handler is not entered, as there is nothing to cancel.
            table_->cancel();
            throw;
        }
    } catch (const std::exception &e) {
        message = std::string("Записът не е променен: "_w) + e.what();
        return false;
    }
    return true;
}

void trowbinding::bind(QLineEdit *edit, std::string field)
{
    edits_.emplace_back(edit, std::move(field));
}

void trowbinding::load(bool editable)
{
    const db::Table *t = row_.table();
    for (auto &[edit, field] : edits_) {
        const bool present = t && t->findfield(field) >= 0;
        edit->setEnabled(present);
        edit->setReadOnly(!editable || !present);
        edit->setText(fromwin(row_.stored(field)));
        // collect goes by this flag, so text put in by the program must not count as typed.
        edit->setModified(false);
    }
}

void trowbinding::collect()
{
    for (auto &[edit, field] : edits_)
        if (edit->isModified())
            row_.set(field, towin(edit->text()));
}

QLineEdit *trowbinding::edit(std::string_view field) const
{
    // Names are compared exactly, and the first binding wins if a field is bound twice.
    for (const auto &[edit, name] : edits_)
        if (name == field)
            return edit;
    return nullptr;
}
