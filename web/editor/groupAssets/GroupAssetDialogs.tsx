import type { ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input } from "../../components/ui/input";
import { Label } from "../../components/ui/label";
import type { GroupAsset } from "./groupAssets";

export function SaveGroupAssetDialog({
  open,
  name,
  saving,
  onNameChange,
  onSave,
  onCancel,
}: {
  open: boolean;
  name: string;
  saving: boolean;
  onNameChange: (name: string) => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation("common");
  const blocked = saving || name.trim() === "";
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onCancel()}>
      <DialogContent showCloseButton={false} data-testid="save-group-asset-dialog">
        <DialogHeader>
          <DialogTitle>{t("saveGroupAsAsset")}</DialogTitle>
        </DialogHeader>
        <div className="flex flex-col gap-2">
          <Label htmlFor="group-asset-name">{t("assetName")}</Label>
          <Input
            id="group-asset-name"
            autoFocus
            value={name}
            placeholder={t("myGroupAsset")}
            onChange={(e: ChangeEvent<HTMLInputElement>) => onNameChange(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !blocked) onSave();
            }}
          />
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onCancel}>
            {t("cancel")}
          </Button>
          <Button disabled={blocked} onClick={onSave}>
            {saving ? t("saving") : t("save")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function assetDate(updatedAt: string | undefined): string {
  const date = updatedAt ? new Date(updatedAt) : null;
  return date && !Number.isNaN(date.getTime()) ? date.toLocaleDateString() : "";
}

export function InsertGroupAssetDialog({
  open,
  assets,
  onInsert,
  onClose,
}: {
  open: boolean;
  assets: readonly GroupAsset[];
  onInsert: (assetId: string) => void;
  onClose: () => void;
}) {
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent data-testid="insert-group-asset-dialog">
        <DialogHeader>
          <DialogTitle>Insert Group Asset</DialogTitle>
        </DialogHeader>
        {assets.length === 0 ? (
          <p className="text-sm text-muted-foreground">No group assets saved yet.</p>
        ) : (
          <div className="flex max-h-80 flex-col gap-2 overflow-y-auto">
            {assets.map((asset) => (
              <button
                key={asset.id}
                type="button"
                className="cursor-pointer rounded-lg border border-border p-3 text-left hover:bg-muted"
                onClick={() => onInsert(asset.id)}
              >
                <p className="font-medium">{asset.name}</p>
                <p className="text-xs text-muted-foreground">
                  {`${asset.data?.elements?.length ?? 0} elements · ${assetDate(asset.updatedAt)}`}
                </p>
              </button>
            ))}
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
