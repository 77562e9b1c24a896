#pragma once

// Shared pieces of the UNO side; only code that speaks UNO includes this.
#include <QString>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <initializer_list>
#include <rtl/ustring.hxx>

class OfficeProcess;

QString ToQString(const rtl::OUString &s);
rtl::OUString ToOUString(const QString &s);
rtl::OUString FileUrl(const QString &path);
com::sun::star::beans::PropertyValue Property(const char *name, const com::sun::star::uno::Any &value);
com::sun::star::uno::Sequence<com::sun::star::beans::PropertyValue>
Properties(std::initializer_list<com::sun::star::beans::PropertyValue> list);

// Connects to a started office process, waiting while it comes up. Throws SheetError.
com::sun::star::uno::Reference<com::sun::star::frame::XDesktop2> ConnectDesktop(OfficeProcess &process);
