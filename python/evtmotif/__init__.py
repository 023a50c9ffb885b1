"""Temporal graphlet counts from Python (placeholder during build-up)."""

from . import _evtmotif

catalog = _evtmotif.catalog
