// The platform's document picker: the system's file dialog, through a file input that is never shown.

export interface PickedAsset {
  uri: string;
  mimeType: string | null;
  name: string;
  size: number;
}

export interface PickResult {
  canceled: boolean;
  assets: PickedAsset[];
}

/** Opens the file dialog for the given media types; several files may be picked. */
export function pickDocuments(types: readonly string[]): Promise<PickResult> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    input.accept = types.join(",");
    input.hidden = true;
    input.setAttribute("data-part", "document-picker");
    const finish = (result: PickResult) => {
      input.remove();
      resolve(result);
    };
    input.addEventListener("change", () => {
      const files = Array.from(input.files ?? []);
      if (files.length === 0) {
        finish({ canceled: true, assets: [] });
        return;
      }
      finish({
        canceled: false,
        assets: files.map((f) => ({ uri: URL.createObjectURL(f), mimeType: f.type || null, name: f.name, size: f.size })),
      });
    });
    input.addEventListener("cancel", () => finish({ canceled: true, assets: [] }));
    document.body.appendChild(input);
    input.click();
  });
}
