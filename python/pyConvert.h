// Conversions between Python 2.7 objects and the C++ parameter and result types of the module's
// methods, for the binding on the interpreter's C interface (zorvaPy2Mod.cpp). An argument is
// accepted exactly when pybind11's standard conversion of the same C++ type accepts it, so that a
// call behaves alike in the Python 2.7 module and in the pybind11 modules:
//
// - int, long long, unsigned int: an int, long or bool, or an object with __index__ (or, as
//   Python 2's integer reading allows, __int__), whose value lies in the range of the type;
//   never a float, and never a negative number for the unsigned type;
// - double: a float, or an object that converts to one (int, long, bool, __float__);
// - bool: True or False, None as False, and an object whose number protocol answers a truth
//   test with 0 or 1 (ints, floats); not strings, lists or other containers;
// - const char*: a str (its bytes), a unicode object (as UTF-8) or a bytearray; None gives a
//   null pointer (no name).
//
// A loader that refuses its argument leaves no Python error set: the caller raises the one
// TypeError that names the method's signature. Each type also has the name pybind11 shows for
// it in signatures ("int", "float", "bool", "str", "None" for no result).
#ifndef ZORVA_PY_CONVERT_H
#define ZORVA_PY_CONVERT_H

#include <Python.h>

#include <limits>
#include <type_traits>
#include <utility>

#if PY_MAJOR_VERSION != 2
#error "pyConvert.h is the conversion layer of the Python 2.7 binding"
#endif

namespace zorvapy {

// Owns one reference to a Python object (or none) and drops it at the end of its scope.
class PyRef {
public:
    PyRef() = default;
    explicit PyRef(PyObject* owned) : m_p(owned) {}
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyRef(PyRef&& other) noexcept : m_p(other.release()) {}
    PyRef& operator=(PyRef&& other) noexcept {
        if (this != &other) {
            Py_XDECREF(m_p);
            m_p = other.release();
        }
        return *this;
    }
    ~PyRef() { Py_XDECREF(m_p); }

    PyObject* get() const { return m_p; }
    PyObject* release() {
        PyObject* p = m_p;
        m_p = nullptr;
        return p;
    }
    explicit operator bool() const { return m_p != nullptr; }

private:
    PyObject* m_p = nullptr;
};

// Loads one argument of type T; value is valid after load returned true.
template <typename T, typename Enable = void>
struct ArgLoader;

// Integers: the steps of pybind11's integer conversion.
template <typename T>
struct ArgLoader<T, typename std::enable_if<std::is_integral<T>::value && !std::is_same<T, bool>::value>::type> {
    static constexpr const char* typeName = "int";
    T value = 0;

    bool load(PyObject* o) {
        if (PyFloat_Check(o)) return false;
        PyRef index;
        PyObject* src = o;
        if (!PyInt_Check(o) && !PyLong_Check(o)) {
            index = PyRef(PyNumber_Index(o));
            if (index)
                src = index.get();
            else
                PyErr_Clear();
        }
        bool inRange;
        if (std::is_unsigned<T>::value) {
            const unsigned long v = PyLong_AsUnsignedLong(src);
            inRange = !(v == static_cast<unsigned long>(-1) && PyErr_Occurred()) &&
                      static_cast<unsigned long long>(v) <= static_cast<unsigned long long>(std::numeric_limits<T>::max());
            value = static_cast<T>(v);
        } else {
            const long long v = PyLong_AsLongLong(src);
            inRange = !(v == -1 && PyErr_Occurred()) && v >= static_cast<long long>(std::numeric_limits<T>::min()) &&
                      v <= static_cast<long long>(std::numeric_limits<T>::max());
            value = static_cast<T>(v);
        }
        if (!inRange) PyErr_Clear();
        return inRange;
    }
};

template <>
struct ArgLoader<double> {
    static constexpr const char* typeName = "float";
    double value = 0.0;

    bool load(PyObject* o) {
        double v = PyFloat_AsDouble(o);
        if (v == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            if (!PyNumber_Check(o)) return false;
            PyRef converted(PyNumber_Float(o));
            if (!converted || !PyFloat_Check(converted.get())) {
                PyErr_Clear();
                return false;
            }
            v = PyFloat_AS_DOUBLE(converted.get());
        }
        value = v;
        return true;
    }
};

template <>
struct ArgLoader<bool> {
    static constexpr const char* typeName = "bool";
    bool value = false;

    bool load(PyObject* o) {
        if (o == Py_True || o == Py_False) {
            value = o == Py_True;
            return true;
        }
        int truth = -1;
        if (o == Py_None) {
            truth = 0;
        } else if (PyNumberMethods* number = Py_TYPE(o)->tp_as_number) {
            if (number->nb_nonzero) truth = number->nb_nonzero(o);
        }
        if (truth == 0 || truth == 1) {
            value = truth == 1;
            return true;
        }
        PyErr_Clear();
        return false;
    }
};

// A string argument points into a Python object that outlives the call: the argument itself,
// or the UTF-8 encoding of a unicode argument, which the loader keeps.
template <>
struct ArgLoader<const char*> {
    static constexpr const char* typeName = "str";
    const char* value = nullptr;

    bool load(PyObject* o) {
        if (o == Py_None) {
            value = nullptr;
            return true;
        }
        if (PyUnicode_Check(o)) {
            m_encoded = PyRef(PyUnicode_AsUTF8String(o));
            if (!m_encoded) {
                PyErr_Clear();
                return false;
            }
            value = PyString_AS_STRING(m_encoded.get());
            return true;
        }
        if (PyString_Check(o)) {
            value = PyString_AS_STRING(o);
            return true;
        }
        if (PyByteArray_Check(o)) {
            value = PyByteArray_AS_STRING(o);
            return true;
        }
        return false;
    }

private:
    PyRef m_encoded;
};

// Results: a new reference, or null with a Python error set.
inline PyObject* toPython(bool v) { return PyBool_FromLong(v ? 1 : 0); }
inline PyObject* toPython(int v) { return PyInt_FromLong(v); }
inline PyObject* toPython(double v) { return PyFloat_FromDouble(v); }
// A text of the core (a status name): a str of its bytes.
inline PyObject* toPython(const char* v) { return PyString_FromString(v != nullptr ? v : ""); }

// The name pybind11 shows for a result type.
template <typename R>
struct ResultName;
template <>
struct ResultName<void> {
    static constexpr const char* text = "None";
};
template <>
struct ResultName<bool> {
    static constexpr const char* text = "bool";
};
template <>
struct ResultName<int> {
    static constexpr const char* text = "int";
};
template <>
struct ResultName<double> {
    static constexpr const char* text = "float";
};
template <>
struct ResultName<const char*> {
    static constexpr const char* text = "str";
};

} // namespace zorvapy

#endif
