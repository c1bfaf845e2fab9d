#pragma once

#include "stream/type_info.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvex {

class TReader;
class TWriter;
class TStream;

// Offered to an object while it is written or read, so that it can declare properties that are
// not published ("defined" properties) with their own read and write routines.
class TFiler {
public:
    virtual ~TFiler() = default;
    virtual void DefineProperty(std::string_view name, const std::function<void(TReader&)>& read,
                                const std::function<void(TWriter&)>& write, bool hasData) = 0;
    virtual void DefineBinaryProperty(std::string_view name,
                                      const std::function<void(TStream&)>& read,
                                      const std::function<void(TStream&)>& write, bool hasData) = 0;
    // True while the object is being read from a stream.
    virtual bool IsReading() const = 0;
};

// An object with published properties that the object stream can write and read.
class TPersistent {
public:
    TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;
    virtual ~TPersistent() = default;

    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
    std::string_view ClassName() const { return ClassInfo().ClassName(); }

    virtual void DefineProperties(TFiler& filer) {}
    // Settings objects whose content this system does not use accept any property name and
    // drop its value.
    virtual bool IgnoresUnknownProperties() const { return false; }
    // Set while the object stream fills this object; setters that derive state skip it then.
    bool IsReading() const { return FReading; }
    void SetReading(bool reading) { FReading = reading; }

private:
    bool FReading = false;
};

// A list of items that is streamed as a collection value.
class TCollection : public TPersistent {
public:
    virtual int Count() const = 0;
    virtual TPersistent& Item(int index) = 0;
    virtual TPersistent& Add() = 0;
    virtual void Clear() = 0;
};

// A persistent object that can be the root or a child object of a stream: it has a name, can
// receive child objects and list its children for writing.
class TComponent : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t tag) { FTag = tag; }

    // Children for writing, in order.
    virtual void GetChildren(const std::function<void(TComponent&)>& proc) {}
    // Takes a child created while reading; returns it, still owned by this object. May throw
    // (the child is then freed).
    virtual TComponent* ReadChild(std::unique_ptr<TComponent> child);
    // Takes back a child that failed to read; returns ownership.
    virtual std::unique_ptr<TComponent> UnreadChild(TComponent* child);
    // Moves a child read with a stored position to that position.
    virtual void SetChildOrder(TComponent* child, int order) {}
    // Runs after the whole stream has been read.
    virtual void Loaded() {}

private:
    std::string FName;
    int32_t FTag = 0;
};

} // namespace korvex
