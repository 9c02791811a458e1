import { describe, expect, it } from "vitest";
import { EXPORT_FILE_EXTENSION, exportFileName, POSTMAN_COLLECTION_SUFFIX } from "./file-names";
import { renameIdentifier } from "./rename-identifier";

describe("exportFileName", () => {
  it.each([
    ["a/b: c?", EXPORT_FILE_EXTENSION, "a_b_ c_.velorn.json"],
    ["   ", POSTMAN_COLLECTION_SUFFIX, "export.postman_collection.json"],
    ["  \t  ", EXPORT_FILE_EXTENSION, "_.velorn.json"],
    ['\\*"<>|x\u0007', EXPORT_FILE_EXTENSION, "______x_.velorn.json"],
    ["é".repeat(150), "", "é".repeat(100)],
    ["🚀".repeat(120), "", "🚀".repeat(100)],
  ])("names %j with %j as %j", (name, suffix, expected) => {
    expect(exportFileName(name, suffix)).toBe(expected);
  });
});

describe("renameIdentifier", () => {
  it.each([
    ["vn.test('x', () => {});", "pm.test('x', () => {});"],
    ["console.log(vn)", "console.log(pm)"],
    ["obj.vn + obj . vn", "obj.vn + obj . vn"],
    ["f(...vn)", "f(...pm)"],
    ["'vn' + \"vn \\\" vn\" + vn", "'vn' + \"vn \\\" vn\" + pm"],
    ["// vn here\nvn /* vn\n vn */ vn", "// vn here\npm /* vn\n vn */ pm"],
    ["`vn ${vn.x} ${ {a: vn}.a } \\` vn` + vn", "`vn ${pm.x} ${ {a: pm}.a } \\` vn` + pm"],
    ["`outer ${`inner ${vn}`} vn`", "`outer ${`inner ${pm}`} vn`"],
    ["vnx + xvn + $vn + vn_ + vn2", "vnx + xvn + $vn + vn_ + vn2"],
    ["'unterminated vn\nvn", "'unterminated vn\npm"],
    ["/* open vn", "/* open vn"],
  ])("turns %j into %j", (source, expected) => {
    expect(renameIdentifier(source, "vn", "pm")).toBe(expected);
  });
});
