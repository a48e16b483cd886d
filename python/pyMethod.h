// The methods of the Python 2.7 binding on the interpreter's C interface (zorvaPy2Mod.cpp). Each
// row of a method list of zorvaMethods.h becomes a method entry (PyMethodDef) whose function
// converts the positional arguments (pyConvert.h), calls the core member on the object's core
// object and converts the result, with the texts and errors of the pybind11 binding:
//
// - arguments that do not convert, a wrong number of them or any keyword argument raise
//   TypeError "<name>(): incompatible function arguments. ..." naming the signature and the
//   arguments given, as pybind11 words it; the method's __doc__ is that signature;
// - a solver exception (a CException thrown as a pointer) is deleted and raised as
//   RuntimeError "Caught an unknown exception!" with the solver's text beside it
//   (pySolverError.h); standard exceptions become the Python errors
//   pybind11 makes of them (std::out_of_range IndexError, std::bad_alloc MemoryError, ...).
//
// A method runs with the interpreter lock held for the whole call.
#ifndef ZORVA_PY_METHOD_H
#define ZORVA_PY_METHOD_H

#include <Python.h>

#include <cstddef>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lp.h"
#include "pyConvert.h"
#include "pySolverError.h"
#include "zorvaMethods.h"

namespace zorvapy {

// The Python object of class CLP or CMIP: the core object it owns alone (null until __init__
// has run) and the list of weak references to it.
struct Instance {
    PyObject_HEAD CLP* core;
    PyObject* weakrefs;
};

// Sets the Python error for the exception in flight, as pybind11 translates it; a solver
// exception object is deleted here.
inline void raiseCurrentException() {
    try {
        throw;
    } catch (CException* e) {
        const std::string detail = e->m_cpMsg;
        delete e;
        raiseSolverError(detail.c_str());
    } catch (const std::bad_alloc& e) {
        PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const std::out_of_range& e) {
        PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const std::overflow_error& e) {
        PyErr_SetString(PyExc_OverflowError, e.what());
    } catch (const std::domain_error& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::invalid_argument& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::length_error& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::range_error& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, UNKNOWN_EXCEPTION);
    }
}

// repr(o) as text; a repr that raises is shown as pybind11 shows it.
inline std::string reprText(PyObject* o, bool useStr = false) {
    PyRef text(useStr ? PyObject_Str(o) : PyObject_Repr(o));
    if (!text || !PyString_Check(text.get())) {
        PyErr_Clear();
        return "<repr raised Error>";
    }
    return PyString_AS_STRING(text.get());
}

// Raises the TypeError for arguments that do not fit the signature. kind is "function" or
// "constructor"; for a constructor the object itself is not listed among the arguments.
inline PyObject* raiseIncompatible(const char* name, const char* kind, const std::string& signature, PyObject* self,
                                   PyObject* args, PyObject* kwargs) {
    std::string msg = std::string(name) + "(): incompatible " + kind +
                      " arguments. The following argument types are supported:\n    1. " + signature +
                      "\n\nInvoked with: ";
    bool someArgs = false;
    if (std::string(kind) != "constructor") {
        msg += reprText(self);
        someArgs = true;
    }
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(args); ++k) {
        if (someArgs) msg += ", ";
        msg += reprText(PyTuple_GET_ITEM(args, k));
        someArgs = true;
    }
    if (kwargs && PyDict_Size(kwargs) > 0) {
        if (someArgs) msg += "; ";
        msg += "kwargs: ";
        Py_ssize_t pos = 0;
        PyObject* key;
        PyObject* value;
        bool first = true;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            if (!first) msg += ", ";
            first = false;
            msg += reprText(key, true) + "=" + reprText(value);
        }
    }
    PyErr_SetString(PyExc_TypeError, msg.c_str());
    return nullptr;
}

// Loads every positional argument into its loader; false when their number differs, a keyword
// is given or one does not convert.
template <typename Loaders, std::size_t... I>
bool loadArguments(Loaders& loaders, PyObject* args, PyObject* kwargs, std::index_sequence<I...>) {
    if (kwargs && PyDict_Size(kwargs) > 0) return false;
    if (PyTuple_GET_SIZE(args) != static_cast<Py_ssize_t>(sizeof...(I))) return false;
    return (std::get<I>(loaders).load(PyTuple_GET_ITEM(args, I)) && ...);
}

// The parameter list of a signature: "arg0: int, arg1: float".
template <typename... Loader>
std::string parameterText() {
    const char* names[] = {Loader::typeName..., nullptr};
    std::string text;
    for (std::size_t k = 0; k < sizeof...(Loader); ++k) {
        if (k > 0) text += ", ";
        text += "arg" + std::to_string(k) + ": " + names[k];
    }
    return text;
}

// What the binding needs of a callable: the class it is called on, its result, its parameters
// and the call itself. A callable is a member function (const or not) or a free function
// taking the object first. The class a signature names for self is, as in pybind11, the class
// that registers a member function, and the class of a free function's first parameter.
template <typename F>
struct Callable;

template <typename R, typename C, typename... A>
struct Callable<R (C::*)(A...)> {
    using Self = C;
    static const char* selfName(const char* registeringClass) { return registeringClass; }
    using Result = R;
    using Loaders = std::tuple<ArgLoader<A>...>;
    static std::string parameters() { return parameterText<ArgLoader<A>...>(); }
    template <std::size_t... I>
    static R invoke(R (C::*f)(A...), Self& self, Loaders& args, std::index_sequence<I...>) {
        return (self.*f)(std::get<I>(args).value...);
    }
};

template <typename R, typename C, typename... A>
struct Callable<R (C::*)(A...) const> {
    using Self = const C;
    static const char* selfName(const char* registeringClass) { return registeringClass; }
    using Result = R;
    using Loaders = std::tuple<ArgLoader<A>...>;
    static std::string parameters() { return parameterText<ArgLoader<A>...>(); }
    template <std::size_t... I>
    static R invoke(R (C::*f)(A...) const, Self& self, Loaders& args, std::index_sequence<I...>) {
        return (self.*f)(std::get<I>(args).value...);
    }
};

template <typename R, typename C, typename... A>
struct Callable<R (*)(const C&, A...)> {
    using Self = const C;
    static const char* selfName(const char*) { return PyClassName<C>::text; }
    using Result = R;
    using Loaders = std::tuple<ArgLoader<A>...>;
    static std::string parameters() { return parameterText<ArgLoader<A>...>(); }
    template <std::size_t... I>
    static R invoke(R (*f)(const C&, A...), Self& self, Loaders& args, std::index_sequence<I...>) {
        return f(self, std::get<I>(args).value...);
    }
};

// An entry is a type naming one row of a method list: pyName, className (the registering
// class, "zorva.CLP") and function. Its signature as pybind11 writes it: "(self: zorva.CLP, arg0: int) -> float".
template <typename Entry>
const std::string& signatureOf() {
    using Traits = Callable<typename std::remove_const<decltype(Entry::function)>::type>;
    static const std::string text = [] {
        std::string params = Traits::parameters();
        return std::string("(self: ") + Traits::selfName(Entry::className) + (params.empty() ? "" : ", ") + params +
               ") -> " + ResultName<typename Traits::Result>::text;
    }();
    return text;
}

// The method's __doc__: its name and signature on one line.
template <typename Entry>
const std::string& docOf() {
    static const std::string text = std::string(Entry::pyName) + signatureOf<Entry>() + "\n";
    return text;
}

// The function of a method entry (positional and keyword arguments; keywords are refused).
template <typename Entry>
PyObject* callEntry(PyObject* self, PyObject* args, PyObject* kwargs) {
    using Function = typename std::remove_const<decltype(Entry::function)>::type;
    using Traits = Callable<Function>;
    using Result = typename Traits::Result;
    typename Traits::Loaders loaders;
    const auto order = std::make_index_sequence<std::tuple_size<typename Traits::Loaders>::value>();
    if (!loadArguments(loaders, args, kwargs, order))
        return raiseIncompatible(Entry::pyName, "function", signatureOf<Entry>(), self, args, kwargs);
    CLP* core = reinterpret_cast<Instance*>(self)->core;
    if (!core) {
        PyErr_Format(PyExc_TypeError, "%s.__init__() must be called when overriding __init__", Entry::className);
        return nullptr;
    }
    // The method descriptor has checked that self is an instance of the entry's class, whose
    // __init__ made a core object of that class.
    auto& object = static_cast<typename Traits::Self&>(*core);
    try {
        if constexpr (std::is_void<Result>::value) {
            Traits::invoke(Entry::function, object, loaders, order);
            Py_RETURN_NONE;
        } else {
            return toPython(Traits::invoke(Entry::function, object, loaders, order));
        }
    } catch (...) {
        raiseCurrentException();
        return nullptr;
    }
}

// The method entry of one row; the name and the doc text live as long as the module.
template <typename Entry>
PyMethodDef methodDefOf() {
    PyCFunctionWithKeywords call = &callEntry<Entry>;
    // A function taking keywords is stored under the plain function type, as the interpreter
    // expects for METH_KEYWORDS; the cast through a function type without parameters says so.
    PyMethodDef def = {Entry::pyName, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(call)),
                       METH_VARARGS | METH_KEYWORDS, docOf<Entry>().c_str()};
    return def;
}

} // namespace zorvapy

#endif
